#include "fixture_provider/generators.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <stdexcept>
#include <zlib.h>

namespace vindrel::fixture {

namespace {

constexpr std::size_t kPiece = 32 * 1024;

void appendf(std::string& out, const char* format, auto... args) {
    char buffer[2048];
    const int n = std::snprintf(buffer, sizeof buffer, format, args...);
    if (n > 0)
        out.append(buffer, std::min<std::size_t>(std::size_t(n), sizeof buffer - 1));
}

using u64 = unsigned long long;

void appendNumber(std::string& out, u64 value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

void appendDigits(char* at, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = char('0' + value % 10);
        value /= 10;
    }
}

class PlaylistGenerator final : public BodyGenerator {
  public:
    explicit PlaylistGenerator(PlaylistOptions o)
        : o_(std::move(o)), eol_(o_.crlf ? "\r\n" : "\n") {}

    bool next(std::string& out) override {
        if (!headerDone_) {
            headerDone_ = true;
            if (o_.bom)
                out += "\xEF\xBB\xBF";
            out += "#EXTM3U";
            if (!o_.guideUrl.empty())
                out += " url-tvg=\"" + o_.guideUrl + "\"";
            out += eol_;
        } else if (i_ >= o_.entries) {
            return false;
        }
        const std::size_t target = out.size() + kPiece;
        while (i_ < o_.entries && out.size() < target)
            entry(out, i_++);
        return true;
    }

  private:
    void entry(std::string& out, u64 i) {
        const u64 group = i % std::max<u64>(o_.groups, 1);
        const std::string& base = o_.baseUrl;
        auto n = [&out](u64 v) { appendNumber(out, v); };
        if (i % 10 == 9) {
            out += "#EXTINF:-1 tvg-id=\"\" tvg-name=\"Movie ";
            n(i);
            out += " (2024)\" tvg-logo=\"" + base + "/images/posters/w600/movie-";
            n(i);
            out += "-poster.jpg\" group-title=\"Movies ";
            n(group);
            out += "\",Movie ";
            n(i);
            out += " (2024)";
            out += eol_;
            out += base + "/movie/fixture_user/fixture_pass/";
            n(i);
            out += ".mkv";
            out += eol_;
        } else if (i % 10 == 8) {
            out += "#EXTINF:-1 tvg-id=\"\" tvg-name=\"Show ";
            n(i / 10);
            out += " S01 E";
            n(i % 100);
            out += "\" tvg-logo=\"" + base + "/images/posters/w600/show-";
            n(i / 10);
            out += "-poster.jpg\" group-title=\"Series ";
            n(group);
            out += "\",Show ";
            n(i / 10);
            out += " S01 E";
            n(i % 100);
            out += eol_;
            out += base + "/series/fixture_user/fixture_pass/";
            n(i);
            out += ".mp4";
            out += eol_;
        } else {
            const u64 channel = i % std::max<u64>(o_.channels, 1);
            const char* comma = i % 13 == 0 ? ", Late" : "";
            out += "#EXTINF:-1 tvg-id=\"ch";
            n(channel);
            out += "\" tvg-name=\"Channel ";
            n(i);
            out += comma;
            out += "\" tvg-logo=\"" + base + "/images/logos/channels/square/ch";
            n(channel);
            out += "-logo.png\" tvg-country=\"ES\" tvg-language=\"Spanish\" group-title=\"Live ";
            n(group);
            out += '"';
            if (i % 3 == 0)
                out += " catchup=\"default\" catchup-days=\"3\" "
                       "catchup-source=\"?utc={utc}&lutc={lutc}\"";
            out += ",Channel ";
            n(i);
            out += comma;
            out += " HD";
            out += eol_;
            if (i % 7 == 0) {
                out += "#EXTVLCOPT:http-user-agent=FixturePlayer/1.0";
                out += eol_;
            }
            out += base + "/live/fixture_user/fixture_pass/";
            n(i);
            out += ".ts";
            if (i % 11 == 0)
                out += "|User-Agent=Fixture%20Agent&Referer=" + base + "/";
            out += eol_;
        }
    }

    PlaylistOptions o_;
    const char* eol_;
    bool headerDone_ = false;
    u64 i_ = 0;
};

// Civil date from days since 1970-01-01.
void civilFromDays(std::int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = unsigned(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t yy = std::int64_t(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = int(yy + (m <= 2));
}

class GuideGenerator final : public BodyGenerator {
  public:
    explicit GuideGenerator(GuideOptions o) : o_(std::move(o)) {}

    bool next(std::string& out) override {
        if (stage_ == Stage::done)
            return false;
        const std::size_t target = out.size() + kPiece;
        while (out.size() < target && stage_ != Stage::done)
            step(out);
        return true;
    }

    static void programme(std::string& out, const GuideOptions& o, u64 channel, u64 k) {
        const std::int64_t start = o.startEpochSeconds + std::int64_t(k) * o.programmeMinutes * 60;
        out += "  <programme start=\"";
        out += xmltvTime(start, o.utcOffsetMinutes);
        out += "\" stop=\"";
        out += xmltvTime(start + o.programmeMinutes * 60, o.utcOffsetMinutes);
        out += "\" channel=\"ch";
        appendNumber(out, channel);
        out += "\">\n    <title lang=\"es\">Programa";
        out += o.undeclaredEntities ? "&nbsp;" : " ";
        appendNumber(out, k);
        out += "</title>\n    <title lang=\"en\">Programme ";
        appendNumber(out, k);
        out += "</title>\n    <desc lang=\"es\">Episodio ";
        appendNumber(out, k);
        out += " del canal ";
        appendNumber(out, channel);
        out += ": una descripci\xC3\xB3n de ejemplo con &amp; y &lt;signos&gt; para que el texto "
               "tenga un largo "
               "realista.</desc>\n    <category lang=\"es\">Entretenimiento</category>\n  "
               "</programme>\n";
    }

  private:
    enum class Stage { header, channels, programmes, footer, done };

    void step(std::string& out) {
        switch (stage_) {
        case Stage::header:
            out +=
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
                "<tv generator-info-name=\"fixture_provider\">\n";
            stage_ = o_.channels ? Stage::channels : Stage::footer;
            break;
        case Stage::channels:
            appendf(out,
                    "  <channel id=\"ch%llu\">\n    <display-name>Channel %llu</display-name>\n"
                    "    <icon src=\"http://127.0.0.1/logos/ch%llu.png\"/>\n  </channel>\n",
                    u64(c_), u64(c_), u64(c_));
            if (++c_ == o_.channels) {
                c_ = 0;
                stage_ = o_.programmesPerChannel ? Stage::programmes : Stage::footer;
            }
            break;
        case Stage::programmes:
            programme(out, o_, c_, k_);
            if (++k_ == o_.programmesPerChannel) {
                k_ = 0;
                if (++c_ == o_.channels)
                    stage_ = Stage::footer;
            }
            break;
        case Stage::footer:
            out += "</tv>\n";
            stage_ = Stage::done;
            break;
        case Stage::done:
            break;
        }
    }

    GuideOptions o_;
    Stage stage_ = Stage::header;
    u64 c_ = 0;
    u64 k_ = 0;
};

class GzipGenerator final : public BodyGenerator {
  public:
    GzipGenerator(std::unique_ptr<BodyGenerator> inner, int level) : inner_(std::move(inner)) {
        if (deflateInit2(&z_, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("zlib: cannot start deflate");
    }
    ~GzipGenerator() override { deflateEnd(&z_); }

    bool next(std::string& out) override {
        if (finished_)
            return false;
        const std::size_t start = out.size();
        // Deflate may swallow a whole piece without output; an empty piece would end the body.
        while (!finished_ && out.size() == start)
            deflatePiece(out);
        return true;
    }

  private:
    void deflatePiece(std::string& out) {
        plain_.clear();
        const bool more = inner_->next(plain_);
        z_.next_in = reinterpret_cast<Bytef*>(plain_.data());
        z_.avail_in = uInt(plain_.size());
        const int flush = more ? Z_NO_FLUSH : Z_FINISH;
        int rc;
        do {
            const std::size_t before = out.size();
            out.resize(before + kPiece);
            z_.next_out = reinterpret_cast<Bytef*>(out.data() + before);
            z_.avail_out = uInt(kPiece);
            rc = deflate(&z_, flush);
            out.resize(before + kPiece - z_.avail_out);
        } while (z_.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
        if (!more)
            finished_ = true;
    }

    std::unique_ptr<BodyGenerator> inner_;
    z_stream z_{};
    std::string plain_;
    bool finished_ = false;
};

class TruncatedGenerator final : public BodyGenerator {
  public:
    TruncatedGenerator(std::unique_ptr<BodyGenerator> inner, std::uint64_t bytes)
        : inner_(std::move(inner)), left_(bytes) {}
    bool next(std::string& out) override {
        if (left_ == 0)
            return false;
        std::string piece;
        if (!inner_->next(piece))
            return false;
        const std::size_t take = std::size_t(std::min<std::uint64_t>(left_, piece.size()));
        out.append(piece, 0, take);
        left_ -= take;
        return true;
    }

  private:
    std::unique_ptr<BodyGenerator> inner_;
    std::uint64_t left_;
};

} // namespace

std::string xmltvTime(std::int64_t epochSeconds, int utcOffsetMinutes) {
    const std::int64_t local = epochSeconds + std::int64_t(utcOffsetMinutes) * 60;
    std::int64_t days = local / 86400;
    std::int64_t rest = local % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    int y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    const int offset = utcOffsetMinutes < 0 ? -utcOffsetMinutes : utcOffsetMinutes;
    std::string text(20, ' ');
    appendDigits(text.data(), unsigned(y), 4);
    appendDigits(text.data() + 4, m, 2);
    appendDigits(text.data() + 6, d, 2);
    appendDigits(text.data() + 8, unsigned(rest / 3600), 2);
    appendDigits(text.data() + 10, unsigned(rest / 60 % 60), 2);
    appendDigits(text.data() + 12, unsigned(rest % 60), 2);
    text[15] = utcOffsetMinutes < 0 ? '-' : '+';
    appendDigits(text.data() + 16, unsigned(offset / 60 * 100 + offset % 60), 4);
    return text;
}

std::unique_ptr<BodyGenerator> playlistGenerator(const PlaylistOptions& options) {
    return std::make_unique<PlaylistGenerator>(options);
}

std::unique_ptr<BodyGenerator> guideGenerator(const GuideOptions& options) {
    return std::make_unique<GuideGenerator>(options);
}

std::uint64_t programmesForSize(const GuideOptions& options, std::uint64_t bytes) {
    std::string sample;
    GuideGenerator::programme(sample, options, options.channels, 1000);
    const std::uint64_t perChannel = bytes / std::max<std::uint64_t>(options.channels, 1);
    return std::max<std::uint64_t>(1, perChannel / sample.size());
}

std::unique_ptr<BodyGenerator> gzipped(std::unique_ptr<BodyGenerator> inner, int level) {
    return std::make_unique<GzipGenerator>(std::move(inner), level);
}

std::unique_ptr<BodyGenerator> truncated(std::unique_ptr<BodyGenerator> inner,
                                         std::uint64_t bytes) {
    return std::make_unique<TruncatedGenerator>(std::move(inner), bytes);
}

std::string generateAll(BodyGenerator& generator) {
    std::string out;
    while (generator.next(out)) {
    }
    return out;
}

} // namespace vindrel::fixture
