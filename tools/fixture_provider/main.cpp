// fixture_provider [--port N]: serves generated playlists and guides on 127.0.0.1.
#include "fixture_provider/fixture_provider.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
// Written inside the signal handler and read by the wait loop, so it has the type that a handler
// may set and volatile makes the loop read it afresh.
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) {
    stopRequested = 1;
}
} // namespace

int main(int argc, char** argv) {
    int port = 8089;
    for (int i = 1; i < argc; ++i) {
        // A trailing --port with no value fails this test and ends in the usage text with exit
        // code 2.
        if (std::strcmp(argv[i], "--port") == 0 && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: fixture_provider [--port N]   (0 picks a free port)\n");
            return 2;
        }
    }
    vindrel::fixture::FixtureProvider provider;
    provider.addRoutes(vindrel::fixture::addAllRoutes);
    try {
        provider.start(port);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    // Asked for after start, because with port 0 the real port is not known earlier.
    const std::string base = provider.baseUrl();
    std::printf("fixture_provider listening on %s\n", base.c_str());
    std::printf("  %s/playlist.m3u?entries=1000&guide=self\n", base.c_str());
    std::printf("  %s/guide.xml?channels=100\n", base.c_str());
    std::printf("  %s/guide.xml.gz?channels=1000&bytes=1000000000\n", base.c_str());
    std::printf("  Xtream Codes: server %s, user demo, password demo\n", base.c_str());
    // Output to a pipe is held back in a buffer, and the process now sleeps, so a waiting parent
    // would not see the address without this.
    std::fflush(stdout);
    while (!stopRequested)
        pause();
    provider.stop();
    return 0;
}
