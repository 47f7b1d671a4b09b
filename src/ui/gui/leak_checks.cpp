// The leak checker of the address-sanitizer builds reports what fontconfig allocates once while
// it reads its configuration and never frees: that belongs to the system library, not to this
// program, and would otherwise fail every run that opens a font.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif
