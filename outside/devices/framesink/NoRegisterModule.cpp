// A renderer module without its registration export, for the camera's tests.
extern "C" __attribute__((visibility("default"))) int FramesinkVersion() { return 1; }
