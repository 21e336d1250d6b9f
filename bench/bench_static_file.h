#pragma once
// A provider's file made before the timed import and served as it is: real providers
// serve playlists and guides as files, and making the bytes while serving takes the
// fixture's thread about as long as the import itself, on the cores being measured.
#include "fixture_provider/generators.h"

#include <algorithm>
#include <cstdio>
#include <httplib.h>
#include <memory>
#include <stdexcept>
#include <string>

namespace vindrel::bench {

// Writes everything the generator makes to path; returns the number of bytes.
inline long long writeGeneratedFile(fixture::BodyGenerator& generator, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        throw std::runtime_error("cannot write " + path);
    long long bytes = 0;
    std::string piece;
    while (generator.next(piece)) {
        bytes += (long long)std::fwrite(piece.data(), 1, piece.size(), f);
        piece.clear();
    }
    std::fclose(f);
    return bytes;
}

// Serves the file at path on route with its length, as a static file server does.
inline void serveFile(httplib::Server& server, const std::string& route, const std::string& path,
                      const std::string& contentType) {
    server.Get(route, [path, contentType](const httplib::Request&, httplib::Response& res) {
        auto file = std::shared_ptr<std::FILE>(std::fopen(path.c_str(), "rb"), [](std::FILE* f) {
            if (f)
                std::fclose(f);
        });
        if (!file) {
            res.status = 404;
            return;
        }
        std::fseek(file.get(), 0, SEEK_END);
        const long size = std::ftell(file.get());
        std::fseek(file.get(), 0, SEEK_SET);
        res.set_content_provider(
            std::size_t(size), contentType,
            [file](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                char buffer[64 * 1024];
                std::fseek(file.get(), long(offset), SEEK_SET);
                const std::size_t n =
                    std::fread(buffer, 1, std::min(length, sizeof buffer), file.get());
                return n > 0 && sink.write(buffer, n);
            });
    });
}

} // namespace vindrel::bench
