// The library the test module needs.
__attribute__((visibility("default"))) int testModuleDependencyAnswer() { return 42; }
