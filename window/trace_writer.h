// TraceWriter: the program's changes as a trace in the Trace Event Format,
// which Perfetto's UI and chrome://tracing open. Each change is a complete
// event ("ph": "X") on its method's track, with the method, the percentage
// as typed, the factor, AutoRedraw and the picture's size as arguments; inside
// it, one complete event for each of its steps: the reading, each sweep
// block, each write-back, and within each write-back the drawing it made.
// Times are microseconds from the writer's making; within a change they run
// on the clock its figures come from, which leaves out the time drawings were
// held on the screen. The file is replaced whole at each Write, through a
// temporary file in the same folder that is renamed over it, so a reader
// never sees half a trace.
#ifndef WINDOW_TRACE_WRITER_H_
#define WINDOW_TRACE_WRITER_H_

#include <QByteArray>
#include <QJsonArray>
#include <QString>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/errors.h"
#include "bitmap/change_cost.h"

namespace window {

// A trace file that cannot be written; the message names the file and why.
class TraceError : public base::Error {
 public:
  using base::Error::Error;
};

// One change as the trace tells it.
struct TracedChange {
  // Its method's number (its track) and name, as its button names it.
  size_t method_index = 0;
  std::string method;
  std::string percentage;  // the text box's text
  float factor = 0;
  bool auto_redraw = true;
  int32_t width = 0;
  int32_t height = 0;
  bitmap::ChangeCost cost;
};

class TraceWriter {
 public:
  // Writes an empty trace to `path` at once, so that a path that cannot be
  // written is known before anything else starts; throws TraceError then.
  // The two methods' names, as their buttons give them, name the tracks.
  TraceWriter(QString path, std::string_view first_method, std::string_view second_method);

  // Adds a change's events.
  void Add(const TracedChange& change);
  // Replaces the file with every change added so far; throws TraceError.
  void Write() const;

  // The trace as written.
  [[nodiscard]] QByteArray Json() const;
  const QString& Path() const { return path_; }

 private:
  QString path_;
  std::chrono::steady_clock::time_point origin_;
  QJsonArray events_;
};

}  // namespace window

#endif  // WINDOW_TRACE_WRITER_H_
