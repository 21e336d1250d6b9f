// GET /playlist.m3u: a generated M3U playlist.
//   entries, groups, channels   sizes (defaults 100, 10, 100)
//   guide                       url-tvg of the header ("self": this server's /guide.xml.gz)
//   crlf=1, bom=1               Windows line ends, byte-order mark
//   type                        content type (default audio/x-mpegurl)
//   shape=realistic             a large provider's catalog (see PlaylistShape); with
//   categories                  its number of group names (default 563)
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/route_params.h"

namespace vindrel::fixture {

void addPlaylistRoutes(FixtureProvider& provider) {
    provider.server().Get(
        "/playlist.m3u", [&provider](const httplib::Request& req, httplib::Response& res) {
            PlaylistOptions o;
            o.entries = std::uint64_t(intParam(req, "entries", 100));
            if (textParam(req, "shape") == "realistic")
                o.shape = PlaylistShape::realistic;
            o.categories = std::uint64_t(intParam(req, "categories", 563));
            o.groups = std::uint64_t(intParam(req, "groups", 10));
            o.channels = std::uint64_t(intParam(req, "channels", 100));
            o.baseUrl = provider.baseUrl();
            o.guideUrl = textParam(req, "guide");
            if (o.guideUrl == "self")
                o.guideUrl = provider.baseUrl() + "/guide.xml.gz";
            o.crlf = flagParam(req, "crlf");
            o.bom = flagParam(req, "bom");
            streamBody(res, textParam(req, "type", "audio/x-mpegurl"), playlistGenerator(o));
        });
}

} // namespace vindrel::fixture
