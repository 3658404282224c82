/*
 * Tests undo and redo of document edits by driving a Session that pairs a kestro_document with the
 * id of each source, the edit settings, a growing catalogue of every source ever added, and a
 * kestro_history. Session::edit captures the state before a change, applies the change and hands
 * that state to the history. Session::step captures the current state, asks the history for the
 * target of an undo or redo, and rebuilds the document from the target using the catalogue for
 * paths and sizes. Each test compares the text from Session::picture (page breaks, hints, crops,
 * black-outs and settings) before and after stepping, and the last test checks removing and moving
 * sources on their own.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kestro.h"

namespace {

// Every source the session ever had, by id: what the window keeps as tile sets.
struct CatalogueEntry {
    // Equals the entry's position in the catalogue plus one; restore looks entries up by id - 1,
    // and the catalogue never shrinks, so a removed source can still be rebuilt.
    uint64_t id;
    std::string path;
    uint32_t width;
    uint32_t height;
};

// A document being edited with its ids and settings, the way the window holds it.
struct Session {
    kestro_document *document = nullptr;
    // Kept parallel to the document's sources; every edit that adds, removes or moves a source
    // must update it too, or capture pairs ids with the wrong sources.
    std::vector<uint64_t> ids;
    // Starts with 2 columns and a margin of 0.05; later tests check for both values.
    kestro_edit_settings settings{2, 0, 0.05f, 0, true, false, false};
    std::vector<CatalogueEntry> catalogue;
    // Zero-initialized to an empty history; the destructor resets it to free what it holds.
    kestro_history history{};

    Session() { EXPECT_EQ(kestro_document_create(&document), KESTRO_STATUS_OK); }
    ~Session() {
        kestro_document_destroy(document);
        kestro_history_reset(&history);
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    void add(uint32_t width, uint32_t height, std::vector<uint32_t> manual_rows) {
        // The id is the catalogue size plus one, so ids run 1, 2, 3 in the order sources were
        // added.
        const uint64_t id = catalogue.size() + 1;
        catalogue.push_back({id, "/shots/" + std::to_string(id) + ".png", width, height});
        const kestro_source_info info{catalogue.back().path.c_str(), width, height};
        size_t index = 0;
        ASSERT_EQ(kestro_document_add_source(document, &info, &index), KESTRO_STATUS_OK);
        ids.push_back(id);
        // Each source first gets a seam hint of strength 0.5 at a third of its height, then the
        // manual breaks in the order given.
        ASSERT_EQ(kestro_document_add_split_hint(document, index, height / 3, KESTRO_SPLIT_HINT_SEAM, 0.5f),
                  KESTRO_STATUS_OK);
        for (const uint32_t row : manual_rows)
            ASSERT_EQ(kestro_document_add_split_hint(document, index, row, KESTRO_SPLIT_HINT_MANUAL,
                                                     KESTRO_MANUAL_HINT_STRENGTH),
                      KESTRO_STATUS_OK);
    }

    // The caller owns the returned state and must destroy it or hand it to the history.
    kestro_history_state capture() const {
        kestro_history_state state{};
        // ids.data() supplies the id of each source in document order.
        EXPECT_EQ(kestro_history_state_capture(document, ids.data(), &settings, &state), KESTRO_STATUS_OK);
        return state;
    }

    // Builds a fresh document from the state, then swaps it in, so the old document is kept if the
    // rebuild fails.
    void restore(const kestro_history_state &state) {
        std::vector<kestro_source_info> infos;
        ids.clear();
        for (size_t i = 0; i < state.source_count; ++i) {
            // The state names sources by id only, so the path and size come from the catalogue;
            // at() throws for an id that was never added.
            const CatalogueEntry &entry = catalogue.at(state.sources[i].id - 1);
            infos.push_back({entry.path.c_str(), entry.width, entry.height});
            ids.push_back(entry.id);
        }
        kestro_document *rebuilt = nullptr;
        ASSERT_EQ(kestro_history_state_document(&state, infos.data(), &rebuilt), KESTRO_STATUS_OK);
        kestro_document_destroy(document);
        document = rebuilt;
        settings = state.settings;
    }

    // kind is stored with the step and comes back from undo or redo as the edit that was undone or
    // redone.
    void edit(uint32_t kind, const std::function<void(Session &)> &change) {
        // Taken before the change so the history stores what undo must bring back.
        kestro_history_state before = capture();
        change(*this);
        ASSERT_EQ(kestro_history_record(&history, &before, kind), KESTRO_STATUS_OK);
        EXPECT_EQ(before.sources, nullptr) << "the history takes the state over";
    }

    // Returns false when the history has nothing to undo or redo; edit receives the kind of the
    // step taken.
    bool step(bool undo, uint32_t *edit) {
        // The present state is passed in so the history can keep it as the step for the opposite
        // direction.
        kestro_history_state current = capture();
        kestro_history_state target{};
        const kestro_status status = undo ? kestro_history_undo(&history, &current, &target, edit)
                                          : kestro_history_redo(&history, &current, &target, edit);
        // Destroyed whether the call took it over or not, as destroying a state that was taken
        // over is expected to be harmless.
        kestro_history_state_destroy(&current);
        if (status != KESTRO_STATUS_OK) return false;
        restore(target);
        kestro_history_state_destroy(&target);
        return true;
    }

    // What an observer sees: the layout's breaks and each source's path and hints.
    std::string picture() const {
        std::string text;
        kestro_layout_options options;
        // A4 layout options with 1000 as the argument; the same options on every call keep
        // pictures comparable.
        kestro_layout_options_a4(&options, 1000);
        kestro_layout layout{};
        // Building a layout is skipped for an empty document, so an empty session pictures as "|"
        // and the settings.
        if (kestro_document_source_count(document) > 0) {
            EXPECT_EQ(kestro_layout_build(document, &options, &layout), KESTRO_STATUS_OK);
            for (size_t i = 0; i < layout.page_count; ++i)
                text += std::to_string(layout.pages[i].start + layout.pages[i].height) + " ";
            kestro_layout_destroy(&layout);
        }
        text += "|";
        for (size_t i = 0; i < kestro_document_source_count(document); ++i) {
            kestro_source_info info{};
            EXPECT_EQ(kestro_document_source_at(document, i, &info), KESTRO_STATUS_OK);
            text += std::string(" ") + info.path + ":";
            for (size_t k = 0; k < kestro_document_split_hint_count(document, i); ++k) {
                kestro_split_hint hint{};
                EXPECT_EQ(kestro_document_split_hint_at(document, i, k, &hint), KESTRO_STATUS_OK);
                text += std::to_string(hint.row) + "/" + std::to_string(hint.kind) + ",";
            }
            kestro_crop crop{};
            EXPECT_EQ(kestro_document_crop(document, i, &crop), KESTRO_STATUS_OK);
            text += " crop " + std::to_string(crop.left) + "," + std::to_string(crop.top) + "," +
                    std::to_string(crop.right) + "," + std::to_string(crop.bottom) + " black";
            for (size_t k = 0; k < kestro_document_black_out_count(document, i); ++k) {
                kestro_black_out area{};
                EXPECT_EQ(kestro_document_black_out_at(document, i, k, &area), KESTRO_STATUS_OK);
                text += " " + std::to_string(area.x) + "," + std::to_string(area.y) + "," +
                        std::to_string(area.width) + "x" + std::to_string(area.height);
            }
        }
        // Only these five settings appear in the picture.
        text += " | " + std::to_string(settings.columns) + " " + std::to_string(settings.page_numbers) + " " +
                std::to_string(settings.margin) + " " + std::to_string(settings.paper) + " " +
                std::to_string(settings.light_paper);
        return text;
    }
};

struct Edit {
    uint32_t kind;
    std::function<void(Session &)> change;
};

// Adds a 1000 by 5000 source with one manual break at row 2100.
const Edit kAddTall{KESTRO_EDIT_ADD_IMAGES, [](Session &s) { s.add(1000, 5000, {2100}); }};
const Edit kAddShort{KESTRO_EDIT_ADD_IMAGES, [](Session &s) { s.add(800, 900, {}); }};
// Removes the first source and drops its id, keeping ids in step with the document.
const Edit kRemoveFirst{KESTRO_EDIT_REMOVE_IMAGE, [](Session &s) {
                            ASSERT_EQ(kestro_document_remove_source(s.document, 0), KESTRO_STATUS_OK);
                            s.ids.erase(s.ids.begin());
                        }};
// Swaps the last two sources in both the document and ids; needs at least two sources.
const Edit kMoveLastUp{KESTRO_EDIT_MOVE_IMAGE, [](Session &s) {
                           const size_t last = s.ids.size() - 1;
                           ASSERT_EQ(kestro_document_move_source(s.document, last, last - 1),
                                     KESTRO_STATUS_OK);
                           std::swap(s.ids[last], s.ids[last - 1]);
                       }};
// Adds a manual break at row 1200 of the first source.
const Edit kBreak{KESTRO_EDIT_MOVE_BREAK, [](Session &s) {
                      ASSERT_EQ(kestro_document_add_split_hint(s.document, 0, 1200, KESTRO_SPLIT_HINT_MANUAL,
                                                               KESTRO_MANUAL_HINT_STRENGTH),
                                KESTRO_STATUS_OK);
                  }};
const Edit kColumns{KESTRO_EDIT_COLUMNS, [](Session &s) { s.settings.columns = 3; }};
const Edit kMargin{KESTRO_EDIT_MARGIN, [](Session &s) { s.settings.margin += 0.01f; }};
const Edit kPaper{KESTRO_EDIT_PAPER, [](Session &s) { s.settings.paper = 1; }};
const Edit kNumbers{KESTRO_EDIT_PAGE_NUMBERS, [](Session &s) { s.settings.page_numbers = 2; }};
// A crop of the first image that moves every page break, since the image scales up.
const Edit kCrop{
    KESTRO_EDIT_CROP, [](Session &s) {
        // Crops 100, 150, 60 and 400 from the first source's left, top, right and bottom.
        ASSERT_EQ(kestro_document_set_crop(s.document, 0, kestro_crop{100, 150, 60, 400}), KESTRO_STATUS_OK);
    }};
const Edit kCropEvery800x900{
    KESTRO_EDIT_CROP, [](Session &s) {
        // Crops 48 rows from the top of each source sized 800 by 900.
        ASSERT_EQ(kestro_document_apply_crop_to_size(s.document, 800, 900, kestro_crop{0, 48, 0, 0}),
                  KESTRO_STATUS_OK);
    }};
// Blacks out a 300 by 40 rectangle at 10, 20 on the first source.
const Edit kBlackOut{KESTRO_EDIT_BLACK_OUT, [](Session &s) {
                         ASSERT_EQ(
                             kestro_document_add_black_out(s.document, 0, kestro_black_out{10, 20, 300, 40}),
                             KESTRO_STATUS_OK);
                     }};
// Removes the first black-out rectangle of the first source.
const Edit kUnBlackOut{KESTRO_EDIT_BLACK_OUT, [](Session &s) {
                           ASSERT_EQ(kestro_document_remove_black_out(s.document, 0, 0), KESTRO_STATUS_OK);
                       }};
const Edit kLightPaper{KESTRO_EDIT_LIGHT_PAPER,
                       [](Session &s) { s.settings.light_paper = !s.settings.light_paper; }};
// Replaces the document with an empty one and clears ids; the catalogue stays, so undo can rebuild
// the earlier sources.
const Edit kClear{KESTRO_EDIT_CLEAR, [](Session &s) {
                      kestro_document_destroy(s.document);
                      ASSERT_EQ(kestro_document_create(&s.document), KESTRO_STATUS_OK);
                      s.ids.clear();
                  }};

// Each case records its edits, then undoes them all back to the empty session and redoes them all
// again.
TEST(History, UndoAndRedoWalkBackAndForthThroughEveryEarlierState) {
    const struct {
        const char *name;
        std::vector<Edit> edits;
    } cases[] = {
        {"add, break, remove", {kAddTall, kAddShort, kBreak, kRemoveFirst}},
        {"add, move, settings", {kAddTall, kAddShort, kAddTall, kMoveLastUp, kColumns, kMargin, kNumbers}},
        {"clear and start again", {kAddTall, kBreak, kClear, kAddShort, kPaper}},
        {"remove after a move", {kAddShort, kAddTall, kMoveLastUp, kBreak, kRemoveFirst, kRemoveFirst}},
        {"crop, black out, light paper",
         {kAddTall, kAddShort, kAddShort, kCrop, kBlackOut, kBlackOut, kLightPaper, kUnBlackOut,
          kCropEvery800x900, kMoveLastUp, kLightPaper}},
        {"a cropped image removed and brought back", {kAddTall, kCrop, kBlackOut, kAddShort, kRemoveFirst}},
    };
    for (const auto &c : cases) {
        Session session;
        // pictures[i] is the picture before edit i, so pictures[0] is the empty session and
        // pictures.back() the final one.
        std::vector<std::string> pictures{session.picture()};
        for (const Edit &edit : c.edits) {
            session.edit(edit.kind, edit.change);
            pictures.push_back(session.picture());
        }
        // Counts i down from the last edit to 0; undoing edit i must return its kind and restore
        // pictures[i].
        for (size_t i = c.edits.size(); i-- > 0;) {
            uint32_t undone = UINT32_MAX;
            ASSERT_TRUE(session.step(true, &undone)) << c.name << ": undo " << i;
            EXPECT_EQ(undone, c.edits[i].kind) << c.name;
            EXPECT_EQ(session.picture(), pictures[i]) << c.name << ": after undoing edit " << i;
        }
        // After the last undo the history must refuse another.
        uint32_t edit = 0;
        EXPECT_FALSE(session.step(true, &edit)) << c.name << ": nothing is left to undo";
        // Redoing edit i must return its kind and restore pictures[i + 1].
        for (size_t i = 0; i < c.edits.size(); ++i) {
            uint32_t redone = UINT32_MAX;
            ASSERT_TRUE(session.step(false, &redone)) << c.name << ": redo " << i;
            EXPECT_EQ(redone, c.edits[i].kind) << c.name;
            EXPECT_EQ(session.picture(), pictures[i + 1]) << c.name << ": after redoing edit " << i;
        }
        EXPECT_FALSE(session.step(false, &edit)) << c.name << ": nothing is left to redo";
    }
}

TEST(History, ANewEditForgetsWhatCouldBeRedone) {
    Session session;
    session.edit(kAddTall.kind, kAddTall.change);
    session.edit(kColumns.kind, kColumns.change);
    uint32_t edit = 0;
    ASSERT_TRUE(session.step(true, &edit));
    // Recording a new edit after an undo empties the redo side.
    session.edit(kMargin.kind, kMargin.change);
    // The redo is refused, and columns keep the value from before the undone change.
    EXPECT_FALSE(session.step(false, &edit));
    EXPECT_EQ(session.settings.columns, 2u) << "the undone column change must not come back";
}

// The six sources are added outside edit(), so they are not steps and stay when all steps are
// undone.
TEST(History, KeepsTheLastHundredStepsAndStaysFlatOverAThousandEdits) {
    Session session;
    for (int i = 0; i < 6; ++i)
        session.add(1000, 4000, {1500});
    size_t bytes_at_depth = 0;
    for (int i = 0; i < 1000; ++i) {
        session.edit(KESTRO_EDIT_MARGIN, [](Session &s) { s.settings.margin += 0.001f; });
        // Notes the memory in use when the history first reaches its depth, after
        // KESTRO_HISTORY_DEPTH edits.
        if (i + 1 == static_cast<int>(KESTRO_HISTORY_DEPTH))
            bytes_at_depth = kestro_history_bytes(&session.history);
    }
    EXPECT_EQ(session.history.undo_count, KESTRO_HISTORY_DEPTH);
    EXPECT_EQ(kestro_history_bytes(&session.history), bytes_at_depth)
        << "memory must stop growing at the depth";
    EXPECT_LT(bytes_at_depth, size_t{64} * 1024) << "a hundred steps of six images are kilobytes";

    size_t undone = 0;
    uint32_t edit = 0;
    // Undoes until the history refuses; the count must equal the depth.
    while (session.step(true, &edit))
        ++undone;
    EXPECT_EQ(undone, KESTRO_HISTORY_DEPTH);
    // Undoing the 100 newest of 1000 steps leaves 900 of them, so the margin is 0.05 + 900 × 0.001
    // = 0.95; the tolerance allows for float rounding.
    EXPECT_NEAR(session.settings.margin, 0.05f + 0.9f * 1.0f, 0.01f) << "the oldest 900 steps are gone";
}

// Sources 1 and 2 are added and source 1 is removed; the history reports an id only while a stored
// step still holds it.
TEST(History, NamesRemovedSourcesOnlyWhileAStepCanBringThemBack) {
    Session session;
    session.edit(kAddShort.kind, kAddShort.change);
    session.edit(kAddTall.kind, kAddTall.change);
    session.edit(kRemoveFirst.kind, kRemoveFirst.change);
    EXPECT_TRUE(kestro_history_references(&session.history, 1)) << "undo can bring the removed image back";
    uint32_t edit = 0;
    // Three undos return to the empty session, so only the redo side holds id 2.
    ASSERT_TRUE(session.step(true, &edit));
    ASSERT_TRUE(session.step(true, &edit));
    ASSERT_TRUE(session.step(true, &edit));
    EXPECT_TRUE(kestro_history_references(&session.history, 2)) << "redo can bring the second image back";
    // A new edit empties the redo side, and the steps left hold neither id.
    session.edit(kColumns.kind, kColumns.change);
    EXPECT_FALSE(kestro_history_references(&session.history, 2))
        << "no step names an image no edit can restore";
    EXPECT_FALSE(kestro_history_references(&session.history, 1));
}

TEST(History, BlackedOutRectanglesAreComparedOneByOne) {
    Session session;
    session.add(1000, 3000, {});
    session.add(1000, 3000, {});
    ASSERT_EQ(kestro_document_add_black_out(session.document, 1, kestro_black_out{5, 6, 7, 8}),
              KESTRO_STATUS_OK);
    // The state counts black-outs in total and per source: one on the second source and none on
    // the first.
    kestro_history_state a = session.capture();
    ASSERT_EQ(a.black_out_count, 1u);
    EXPECT_EQ(a.sources[0].black_out_count, 0u);
    EXPECT_EQ(a.sources[1].black_out_count, 1u);
    ASSERT_EQ(kestro_document_remove_black_out(session.document, 1, 0), KESTRO_STATUS_OK);
    ASSERT_EQ(kestro_document_add_black_out(session.document, 1, kestro_black_out{5, 6, 7, 9}),
              KESTRO_STATUS_OK);
    kestro_history_state b = session.capture();
    // The rectangle is removed and added back with a height of 9 instead of 8.
    EXPECT_FALSE(kestro_history_state_equal(&a, &b)) << "a rectangle one row taller is another state";
    kestro_history_state_destroy(&a);
    kestro_history_state_destroy(&b);
}

TEST(History, EqualStatesAndRefusals) {
    Session session;
    session.add(1000, 3000, {1000});
    kestro_history_state a = session.capture();
    kestro_history_state b = session.capture();
    EXPECT_TRUE(kestro_history_state_equal(&a, &b));
    // Changes one hint of a source of height 3000, whose seam and manual hints both sit at row
    // 1000.
    b.hints[1].row = 1001;
    EXPECT_FALSE(kestro_history_state_equal(&a, &b)) << "a moved manual break is an edit";
    b.hints[1].row = 1000;
    b.settings.paper = 1;
    EXPECT_FALSE(kestro_history_state_equal(&a, &b)) << "every field of the settings record counts";
    b.settings.paper = a.settings.paper;
    b.settings.light_paper = !a.settings.light_paper;
    EXPECT_FALSE(kestro_history_state_equal(&a, &b)) << "light paper is a setting of the document";
    b.settings.light_paper = a.settings.light_paper;
    b.sources[0].crop.bottom = 1;
    EXPECT_FALSE(kestro_history_state_equal(&a, &b)) << "a crop is an edit";
    b.sources[0].crop.bottom = 0;
    EXPECT_TRUE(kestro_history_state_equal(&a, &b));
    kestro_history_state_destroy(&a);
    kestro_history_state_destroy(&b);
    kestro_history_state_destroy(nullptr);

    kestro_history_state out{};
    // Capturing without an id array is refused.
    EXPECT_EQ(kestro_history_state_capture(session.document, nullptr, &session.settings, &out),
              KESTRO_STATUS_INVALID_ARGUMENT);
    kestro_history_state current = session.capture();
    uint32_t edit = 7;
    // out gets a nonzero count so the test can see that the failed undo clears it.
    out.source_count = 9;
    // The history of this session is empty, so undo reports NOT_FOUND.
    EXPECT_EQ(kestro_history_undo(&session.history, &current, &out, &edit), KESTRO_STATUS_NOT_FOUND);
    EXPECT_EQ(out.source_count, 0u) << "outputs are cleared first";
    EXPECT_EQ(edit, 0u);
    EXPECT_NE(current.sources, nullptr) << "a failed undo takes nothing";
    kestro_history_state_destroy(&current);
    kestro_history_reset(nullptr);
}

}  // namespace

// Four sources each get one manual break at 100 times their position plus one, so a path and its
// row show whether the break stayed with its source.
TEST(DocumentReorder, RemovingAndMovingKeepEveryOtherSourcesBreaks) {
    kestro_document *document = nullptr;
    ASSERT_EQ(kestro_document_create(&document), KESTRO_STATUS_OK);
    const char *paths[] = {"/a.png", "/b.png", "/c.png", "/d.png"};
    for (size_t i = 0; i < 4; ++i) {
        const kestro_source_info info{paths[i], 100, 1000};
        ASSERT_EQ(kestro_document_add_source(document, &info, nullptr), KESTRO_STATUS_OK);
        ASSERT_EQ(kestro_document_add_split_hint(document, i, static_cast<uint32_t>(100 * (i + 1)),
                                                 KESTRO_SPLIT_HINT_MANUAL, 1.0f),
                  KESTRO_STATUS_OK);
    }
    // Writes each source as the letter after its leading "/" followed by its first hint's row.
    auto order = [&] {
        std::string text;
        for (size_t i = 0; i < kestro_document_source_count(document); ++i) {
            kestro_source_info info{};
            kestro_split_hint hint{};
            EXPECT_EQ(kestro_document_source_at(document, i, &info), KESTRO_STATUS_OK);
            EXPECT_EQ(kestro_document_split_hint_at(document, i, 0, &hint), KESTRO_STATUS_OK);
            // info.path + 1 skips the leading "/" and takes one character.
            text += std::string(info.path + 1, 1) + std::to_string(hint.row) + " ";
        }
        return text;
    };
    // Moving from index 3 to 1 takes d out and inserts it at index 1, shifting b and c up.
    ASSERT_EQ(kestro_document_move_source(document, 3, 1), KESTRO_STATUS_OK);
    EXPECT_EQ(order(), "a100 d400 b200 c300 ");
    // Moving from index 0 to 2 takes a out of d b c and inserts it at index 2 of the result.
    ASSERT_EQ(kestro_document_move_source(document, 0, 2), KESTRO_STATUS_OK);
    EXPECT_EQ(order(), "d400 b200 a100 c300 ");
    ASSERT_EQ(kestro_document_remove_source(document, 1), KESTRO_STATUS_OK);
    EXPECT_EQ(order(), "d400 a100 c300 ");
    // With three sources left, index 3 is out of range for both removing and moving, and the order
    // must stay as it was.
    EXPECT_EQ(kestro_document_remove_source(document, 3), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_document_move_source(document, 0, 3), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(kestro_document_move_source(nullptr, 0, 0), KESTRO_STATUS_INVALID_ARGUMENT);
    EXPECT_EQ(order(), "d400 a100 c300 ");
    kestro_document_destroy(document);
}
