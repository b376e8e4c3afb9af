// Process-wide settings of the test binary: SDL's joystick start-up leaves
// D-Bus caches to the end of the process.
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
