// The undo history on states of a given size: undo and redo in order, a new
// change dropping what could be redone, the start kept, and the byte budget,
// the oldest step dropped first.
#include "window/undo_history.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace {

// A state that names itself and says what it costs; move-only, as the
// picture box's snapshots are.
struct State {
  int id;
  int64_t bytes;
  State(int state_id, int64_t cost) : id(state_id), bytes(cost) {}
  State(State&&) = default;
  State& operator=(State&&) = default;
  int64_t Bytes() const { return bytes; }
};

using History = window::UndoHistory<State>;

// Undoes every step, returning the states gone back to, latest first; the
// state left each time is `current` and then what was gone back to.
std::vector<int> UndoAll(History& history, int current) {
  std::vector<int> visited;
  while (history.CanUndo()) {
    const int target = history.UndoTarget().id;
    history.Undone(State(current, 10));
    visited.push_back(target);
    current = target;
  }
  return visited;
}

TEST(UndoHistory, UndoAndRedoGoBackAndForthStepByStep) {
  History history(State(0, 10), 1000);
  EXPECT_FALSE(history.CanUndo());
  EXPECT_FALSE(history.CanRedo());
  for (int id = 0; id < 3; ++id) history.Record(State(id, 10));  // changes 0 -> 1 -> 2 -> 3
  EXPECT_EQ(history.UndoSteps(), 3u);
  EXPECT_EQ(UndoAll(history, 3), (std::vector<int>{2, 1, 0}));
  EXPECT_EQ(history.RedoSteps(), 3u);
  std::vector<int> redone;
  int current = 0;
  while (history.CanRedo()) {
    redone.push_back(history.RedoTarget().id);
    history.Redone(State(current, 10));
    current = redone.back();
  }
  EXPECT_EQ(redone, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(history.Start().id, 0);
  EXPECT_EQ(history.Bytes(), 40);
}

TEST(UndoHistory, ANewChangeDropsWhatCouldBeRedone) {
  History history(State(0, 10), 1000);
  history.Record(State(0, 10));
  history.Record(State(1, 10));
  history.Undone(State(2, 10));
  ASSERT_TRUE(history.CanRedo());
  history.Record(State(1, 10));  // 1 -> 4
  EXPECT_FALSE(history.CanRedo());
  EXPECT_EQ(UndoAll(history, 4), (std::vector<int>{1, 0}));
  EXPECT_EQ(history.Bytes(), 10 + 2 * 10);
}

// The budget holds the start and the steps; a step that passes it drops the
// oldest ones first, on the undo side, then on the redo side from the far end.
TEST(UndoHistory, TheBudgetDropsTheOldestStepsFirst) {
  struct Case {
    int64_t budget;
    int changes;
    std::vector<int> undone;
  };
  const Case cases[] = {
      {100, 5, {4, 3, 2, 1, 0}},  // 10 + 5 * 10 fits
      {60, 5, {4, 3, 2, 1, 0}},   // exactly
      {59, 5, {4, 3, 2, 1}},      // one over: the first change's step goes
      {30, 5, {4, 3}},
      {10, 5, {}},  // room for the start only
      {5, 5, {}},   // not even that: the start is kept all the same
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.budget);
    History history(State(0, 10), c.budget);
    for (int id = 0; id < c.changes; ++id) {
      history.Record(State(id, 10));
      EXPECT_LE(history.Bytes(), std::max<int64_t>(c.budget, 10));
    }
    EXPECT_EQ(UndoAll(history, c.changes), c.undone);
    EXPECT_EQ(history.Start().id, 0);
  }
}

TEST(UndoHistory, AStepLargerThanTheRoomLeftDropsAsManyAsItTakes) {
  History history(State(0, 10), 100);
  for (int id = 0; id < 9; ++id) history.Record(State(id, 10));  // full: 100
  history.Record(State(9, 35));
  EXPECT_EQ(history.Bytes(), 10 + 5 * 10 + 35);
  EXPECT_EQ(UndoAll(history, 10), (std::vector<int>{9, 8, 7, 6, 5, 4}));
  history.Record(State(4, 200));  // larger than the budget: not kept
  EXPECT_FALSE(history.CanUndo());
  EXPECT_FALSE(history.CanRedo());
  EXPECT_EQ(history.Bytes(), 10);
}

TEST(UndoHistory, UndoingIntoABiggerStateDropsUndoStepsThenTheFarthestRedo) {
  History history(State(0, 10), 50);
  for (int id = 0; id < 4; ++id) history.Record(State(id, 10));  // 50
  history.Undone(State(4, 20));                                  // 3 is gone back to; 4 costs more
  EXPECT_EQ(history.Bytes(), 50);
  EXPECT_EQ(history.UndoSteps(), 2u);  // 0 dropped
  EXPECT_EQ(history.UndoTarget().id, 2);
  history.Undone(State(3, 40));  // only the undo side is dropped to make room
  EXPECT_EQ(history.UndoSteps(), 0u);
  ASSERT_EQ(history.RedoSteps(), 1u);
  EXPECT_EQ(history.RedoTarget().id, 3);  // 4, the farthest, went when no undo step was left
  EXPECT_EQ(history.Bytes(), 50);
}

}  // namespace
