// GET /guide.xml and /guide.xml.gz: a generated XMLTV guide, gzip-compressed on the
// fly for the .gz name (or with gzip=1).
//   channels                    number of channels (default 10)
//   programmes | bytes          programmes per channel, or a target size of the XML
//   minutes                     programme length (default 30)
//   start | days_back           first programme as epoch seconds, or days before now (default 1)
//   offset                      UTC offset of the written times in minutes (default 60)
//   entities=1                  titles use the undeclared entity &nbsp;
//   gzip=0|1, level             compression and its level (default 1)
//   type                        content type (default application/xml or application/gzip)
//   truncate=N                  end the body cleanly after N bytes
//   abort=N                     cut the connection after N bytes
#include "fixture_provider/fixture_provider.h"
#include "fixture_provider/route_params.h"

#include <chrono>

namespace vindrel::fixture {

namespace {

void serveGuide(const httplib::Request& req, httplib::Response& res, bool gzipByName) {
    GuideOptions o;
    o.channels = std::uint64_t(intParam(req, "channels", 10));
    o.programmeMinutes = int(std::max<std::int64_t>(1, intParam(req, "minutes", 30)));
    const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::system_clock::now().time_since_epoch())
                                 .count();
    const std::int64_t hourAligned = now - now % 3600;
    o.startEpochSeconds =
        intParam(req, "start", hourAligned - intParam(req, "days_back", 1) * 86400);
    o.utcOffsetMinutes = int(intParam(req, "offset", 60));
    o.undeclaredEntities = flagParam(req, "entities");
    o.programmesPerChannel = req.has_param("bytes")
                                 ? programmesForSize(o, std::uint64_t(intParam(req, "bytes", 0)))
                                 : std::uint64_t(intParam(req, "programmes", 48));
    const bool gzip = flagParam(req, "gzip", gzipByName);
    std::unique_ptr<BodyGenerator> body = guideGenerator(o);
    if (gzip)
        body = gzipped(std::move(body), int(intParam(req, "level", 1)));
    if (req.has_param("truncate"))
        body = truncated(std::move(body), std::uint64_t(intParam(req, "truncate", 0)));
    const std::string type = textParam(req, "type", gzip ? "application/gzip" : "application/xml");
    streamBody(res, type, std::shared_ptr<BodyGenerator>(std::move(body)),
               intParam(req, "abort", -1));
}

} // namespace

void addGuideRoutes(FixtureProvider& provider) {
    provider.server().Get("/guide.xml", [](const httplib::Request& req, httplib::Response& res) {
        serveGuide(req, res, false);
    });
    provider.server().Get("/guide.xml.gz", [](const httplib::Request& req, httplib::Response& res) {
        serveGuide(req, res, true);
    });
}

} // namespace vindrel::fixture
