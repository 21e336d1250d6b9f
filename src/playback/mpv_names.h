#pragma once
// Every name the player gives the media engine (libmpv 0.35): the options a
// core is started with, the properties it observes, sets and reads, and the
// commands it sends. Checked against the engine's manual; a name the engine
// renames changes here only.
#include <QLatin1String>
#include <utility>

namespace vindrel::playback::mpv {

// Options every core starts with, the log anchor included: no scripts (its
// built-in ones too), configuration files or profiles, outside helpers,
// remembered positions, or its own input handling.
inline constexpr std::pair<const char*, const char*> kSafeOptions[] = {
    {"config", "no"},
    {"load-scripts", "no"},
    {"load-stats-overlay", "no"},
    {"load-osd-console", "no"},
    {"load-auto-profiles", "no"},
    {"ytdl", "no"},
    {"osc", "no"},
    {"resume-playback", "no"},
    {"save-position-on-quit", "no"},
    {"input-default-bindings", "no"},
    {"input-builtin-bindings", "no"},
    {"input-vo-keyboard", "no"},
    {"input-terminal", "no"},
    {"input-media-keys", "no"},
    {"terminal", "no"},
    {"idle", "yes"},
};

// Options a player's core is given before it is initialised.
inline constexpr QLatin1String kVideoOutput{"vo"};
inline constexpr QLatin1String kAudioOutput{"ao"};
inline constexpr QLatin1String kKeepOpen{"keep-open"};
inline constexpr QLatin1String kSubVisibility{"sub-visibility"};
inline constexpr QLatin1String kSecondarySubVisibility{"secondary-sub-visibility"};
inline constexpr QLatin1String kSubAuto{"sub-auto"};
inline constexpr QLatin1String kAudioFileAuto{"audio-file-auto"};
inline constexpr QLatin1String kHardwareDecoding{"hwdec"};
inline constexpr QLatin1String kDecoderThreads{"vd-lavc-threads"};
inline constexpr QLatin1String kKeepAspect{"keepaspect"};
// The picture is scaled with a low-cost filter on either renderer: the
// OpenGL one (luma up and down, chroma) and the software one (its zimg and
// swscale paths).
inline constexpr std::pair<QLatin1String, QLatin1String> kScalingOptions[] = {
    {QLatin1String("scale"), QLatin1String("bilinear")},
    {QLatin1String("dscale"), QLatin1String("bilinear")},
    {QLatin1String("cscale"), QLatin1String("bilinear")},
    {QLatin1String("zimg-scaler"), QLatin1String("bilinear")},
    {QLatin1String("zimg-scaler-chroma"), QLatin1String("bilinear")},
    {QLatin1String("sws-scaler"), QLatin1String("fast-bilinear")},
};
// Output drivers: the render API, and none at all.
inline constexpr QLatin1String kRenderOutput{"libmpv"};
inline constexpr QLatin1String kNullOutput{"null"};

// Observed properties.
inline constexpr QLatin1String kTrackList{"track-list"};
inline constexpr QLatin1String kDuration{"duration"};
inline constexpr QLatin1String kPause{"pause"};
inline constexpr QLatin1String kPausedForCache{"paused-for-cache"};
inline constexpr QLatin1String kCacheTime{"demuxer-cache-time"};
inline constexpr QLatin1String kEofReached{"eof-reached"};
inline constexpr QLatin1String kDisplayWidth{"dwidth"};
inline constexpr QLatin1String kDisplayHeight{"dheight"};
inline constexpr QLatin1String kSubText{"sub-text"};
inline constexpr QLatin1String kSecondarySubText{"secondary-sub-text"};
// The position: observed (it changes with every frame), and read when asked.
inline constexpr QLatin1String kTimePos{"time-pos"};

// Keys of a track-list entry.
namespace track {
inline constexpr QLatin1String kId{"id"};
inline constexpr QLatin1String kType{"type"};
inline constexpr QLatin1String kTitle{"title"};
inline constexpr QLatin1String kLanguage{"lang"};
inline constexpr QLatin1String kCodec{"codec"};
inline constexpr QLatin1String kWidth{"demux-w"};
inline constexpr QLatin1String kHeight{"demux-h"};
inline constexpr QLatin1String kBitrate{"demux-bitrate"};
inline constexpr QLatin1String kSampleRate{"demux-samplerate"};
inline constexpr QLatin1String kChannelCount{"demux-channel-count"};
inline constexpr QLatin1String kSelected{"selected"};
// Values of kType.
inline constexpr QLatin1String kVideo{"video"};
inline constexpr QLatin1String kAudio{"audio"};
inline constexpr QLatin1String kSubtitle{"sub"};
} // namespace track

// Properties set for a file.
inline constexpr QLatin1String kNetworkTimeout{"network-timeout"};
inline constexpr QLatin1String kStreamLavfOptions{"stream-lavf-o"};
// FFmpeg's reconnection for the stream and the playlists, up to this delay (s).
inline constexpr QLatin1String kReconnectOptionsUpTo{
    "reconnect=1,reconnect_streamed=1,reconnect_on_network_error=1,reconnect_delay_max="};
inline constexpr QLatin1String kDemuxerMaxBytes{"demuxer-max-bytes"};
inline constexpr QLatin1String kDemuxerMaxBackBytes{"demuxer-max-back-bytes"};
inline constexpr QLatin1String kStart{"start"};
inline constexpr QLatin1String kUserAgent{"user-agent"};
inline constexpr QLatin1String kReferrer{"referrer"};
inline constexpr QLatin1String kHttpHeaderFields{"http-header-fields"};
inline constexpr QLatin1String kVolume{"volume"};
inline constexpr QLatin1String kSpeed{"speed"};
inline constexpr QLatin1String kLoopFile{"loop-file"};
inline constexpr QLatin1String kLoopPlaylist{"loop-playlist"};
inline constexpr QLatin1String kAudioTrack{"aid"};
inline constexpr QLatin1String kSubtitleTrack{"sid"};
inline constexpr QLatin1String kSecondarySubtitleTrack{"secondary-sid"};
// Values of the switches above.
inline constexpr QLatin1String kYes{"yes"};
inline constexpr QLatin1String kNo{"no"};
inline constexpr QLatin1String kForever{"inf"};

// Read-only properties: an option's current value and its default.
inline constexpr QLatin1String kOptionsPrefix{"options/"};
inline constexpr QLatin1String kOptionInfoPrefix{"option-info/"};
inline constexpr QLatin1String kDefaultValueSuffix{"/default-value"};

// The engine's log lines passed on (FFmpeg's HTTP errors are warnings).
inline constexpr QLatin1String kLogLevel{"warn"};

// Commands.
inline constexpr QLatin1String kLoadFile{"loadfile"};
inline constexpr QLatin1String kReplace{"replace"};
inline constexpr QLatin1String kSeek{"seek"};
inline constexpr QLatin1String kAbsolute{"absolute"};
inline constexpr QLatin1String kStop{"stop"};

} // namespace vindrel::playback::mpv
