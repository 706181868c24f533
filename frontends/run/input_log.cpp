#include "run/input_log.hpp"

#include "pc/pc.hpp"
#include "run/keys.hpp"

namespace frontend {

void InputLog::attach(pc::Pc& pc) {
  pc.on_input([this](const pc::InputReport& report) { record(report); });
}

void InputLog::record(const pc::InputReport& report) {
  switch (report.kind) {
    case pc::InputReport::Kind::key_typed:
      untaken_.push_back(entries_.size());
      entries_.push_back(
          {key_name_of(report.key), report.point, report.last_key_poll, true, false});
      break;
    case pc::InputReport::Kind::key_taken:
      // The buffer is first in, first out.
      if (!untaken_.empty()) {
        entries_[untaken_.front()].taken = true;
        untaken_.pop_front();
      }
      break;
    case pc::InputReport::Kind::pointer:
      entries_.push_back({mouse_word(report.pointer), report.point, 0, false, true});
      break;
  }
}

std::string InputLog::text() const {
  std::string text;
  std::uint64_t before = 1;  // where the input before came: the start
  for (const Entry& entry : entries_) {
    if (!entry.taken) continue;
    if (!text.empty()) text += ' ';
    text += entry.word;
    // A plain key is typed as soon as the input before it has come: a poll since then would
    // have seen it early.
    if (!entry.key || entry.last_key_poll >= before) text += '@' + std::to_string(entry.point);
    before = entry.point;
  }
  return text;
}

}  // namespace frontend
