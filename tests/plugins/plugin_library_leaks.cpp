// Under the address sanitizer the plugins' libraries stay loaded when lilv
// lets them go, so that the leak checker can name the library a leak was
// allocated in, and a leak inside an installed plugin (eg-metro leaks 100
// bytes of its own) is taken as the plugin's, not ours. Our own allocations
// on a plugin's behalf come from our frames and stay checked only where no
// plugin frame is on their stack.
#if defined(__SANITIZE_ADDRESS__)
extern "C" int dlclose(void*) {
    return 0;
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:/lv2/\n";
}
#endif
