// Linked into every test of a sanitizer build. A library unloaded before the leak check at
// exit takes its globals with it, and whatever they still point to is then reported as a leak
// from an unknown module (Mesa's GL driver goes when the X connection closes). Keeping every
// library loaded lets LeakSanitizer see those roots and name the frames of what it reports.
// Our own code never unloads a library.
extern "C" int dlclose(void*) {
    return 0;
}
