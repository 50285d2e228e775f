#include "tools/frames/video_start.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include "tools/frames/utc_time.h"

namespace cw::frames {
namespace {

std::optional<double> creation_time_of(const AVDictionary* metadata) {
  const AVDictionaryEntry* e = av_dict_get(metadata, "creation_time", nullptr, 0);
  if (e == nullptr || e->value == nullptr) return std::nullopt;
  const std::optional<ZonedTime> t = parse_iso8601(e->value);
  // An unset camera clock writes the container's zero time; that is no start at all.
  if (!t || t->utc_seconds <= 86400.0) return std::nullopt;
  return t->utc_seconds;
}

}  // namespace

ContainerFacts read_container(const std::string& path) {
  ContainerFacts facts;
  AVFormatContext* context = nullptr;
  const int opened = avformat_open_input(&context, path.c_str(), nullptr, nullptr);
  if (opened != 0) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(opened, text, sizeof text);
    facts.problem = text;
    return facts;
  }
  facts.opened = true;
  facts.creation_utc = creation_time_of(context->metadata);
  if (!facts.creation_utc && avformat_find_stream_info(context, nullptr) >= 0) {
    for (unsigned i = 0; i < context->nb_streams && !facts.creation_utc; ++i) {
      facts.creation_utc = creation_time_of(context->streams[i]->metadata);
    }
  }
  avformat_close_input(&context);
  return facts;
}

void quiet_ffmpeg_log() { av_log_set_level(AV_LOG_QUIET); }

}  // namespace cw::frames
