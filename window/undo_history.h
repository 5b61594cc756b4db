// UndoHistory: the states a window can go back and forth between, one for
// each change it made, and the state it started from, which a revert returns
// to. Everything it keeps, the start included, stays within a byte budget:
// when a step would pass it, the oldest steps are dropped first.
//
// `State` is a movable value with `int64_t Bytes() const`, what keeping it
// costs. The history only holds states; the caller takes them from what it
// shows and brings what it shows back to them, so that a failure there
// leaves the history as it was: it asks for the target first (UndoTarget)
// and says afterwards that it went there (Undone).
#ifndef WINDOW_UNDO_HISTORY_H_
#define WINDOW_UNDO_HISTORY_H_

#include <cstddef>
#include <cstdint>
#include <deque>
#include <utility>

namespace window {

template <typename State>
class UndoHistory {
 public:
  UndoHistory(State start, int64_t budget_bytes)
      : start_(std::move(start)), budget_(budget_bytes), bytes_(start_.Bytes()) {}

  // A change was made that started from `before`. The steps that could be
  // redone are gone: the change leads elsewhere.
  void Record(State before) {
    while (!redo_.empty()) Drop(redo_);
    Push(undo_, std::move(before));
  }

  [[nodiscard]] bool CanUndo() const { return !undo_.empty(); }
  [[nodiscard]] bool CanRedo() const { return !redo_.empty(); }

  // What undoing the last change goes back to (while CanUndo()).
  [[nodiscard]] const State& UndoTarget() const { return undo_.back(); }
  // The caller went back to UndoTarget() from `current`, which redo brings
  // back.
  void Undone(State current) { Move(undo_, redo_, std::move(current)); }

  // What redoing the change last undone goes to (while CanRedo()).
  [[nodiscard]] const State& RedoTarget() const { return redo_.back(); }
  // The caller went to RedoTarget() from `current`, which undo brings back.
  void Redone(State current) { Move(redo_, undo_, std::move(current)); }

  // The state the window started from; never dropped.
  [[nodiscard]] const State& Start() const { return start_; }

  [[nodiscard]] std::size_t UndoSteps() const { return undo_.size(); }
  [[nodiscard]] std::size_t RedoSteps() const { return redo_.size(); }
  // What the start and every step cost together.
  [[nodiscard]] int64_t Bytes() const { return bytes_; }

  // Drops the oldest steps until the whole history costs at most `bytes`,
  // or only the start is left: room that the window's other memory needs.
  void TrimTo(int64_t bytes) {
    while (bytes_ > bytes && (!undo_.empty() || !redo_.empty()))
      Drop(undo_.empty() ? redo_ : undo_);
  }

 private:
  using Steps = std::deque<State>;

  // Takes the target off `from`, puts `current` onto `to`.
  void Move(Steps& from, Steps& to, State current) {
    Drop(from, /*newest=*/true);
    Push(to, std::move(current));
  }

  void Push(Steps& steps, State state) {
    bytes_ += state.Bytes();
    steps.push_back(std::move(state));
    // The oldest step is the first change's on the undo side; on the redo
    // side, the one redo would reach last, the latest change's.
    TrimTo(budget_);
  }

  void Drop(Steps& steps, bool newest = false) {
    State& dropped = newest ? steps.back() : steps.front();
    bytes_ -= dropped.Bytes();
    if (newest) {
      steps.pop_back();
    } else {
      steps.pop_front();
    }
  }

  State start_;
  int64_t budget_;
  int64_t bytes_;
  Steps undo_;  // back(): the latest change's
  Steps redo_;  // back(): the change last undone
};

}  // namespace window

#endif  // WINDOW_UNDO_HISTORY_H_
