// The target that precompiles the common standard headers for the suite's
// libraries and programs (kov_std_pch in KovTargets.cmake); nothing runs it.
int main() { return 0; }
