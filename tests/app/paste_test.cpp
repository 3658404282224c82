// Ctrl+V on the offscreen driver, whose clipboard is SDL's own: copied file
// lists and copied image data are imported; anything else is refused in words.
#include <SDL3_image/SDL_image.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app_fixture.h"

namespace {

// What another program put on the clipboard: the same bytes under each of its types.
struct Offer {
    // The MIME types offered, all served the same bytes.
    std::vector<const char *> types;
    std::string bytes;
};

// SDL's clipboard data callback. It returns the Offer's bytes for any requested type and sets size
// to their length. The Offer still owns the bytes.
const void *SDLCALL offer_bytes(void *userdata, const char *, size_t *size) {
    const auto *offer = static_cast<const Offer *>(userdata);
    *size = offer->bytes.size();
    return offer->bytes.data();
}

class Paste : public AppFixture {
  protected:
    // The offer is copied into the member first, because SDL keeps the userdata pointer for later
    // data requests and the caller's Offer may be a temporary.
    void copy(const Offer &offer) {
        offered = offer;
        ASSERT_TRUE(
            SDL_SetClipboardData(offer_bytes, nullptr, &offered, offered.types.data(), offered.types.size()))
            << SDL_GetError();
    }
    void paste_and_wait() {
        key(SDLK_V, SDL_KMOD_CTRL);
        // A paste starts an import, so the loop is turned until the import is no longer busy.
        ASSERT_TRUE(turn_until([&] { return !app->import.busy; }));
    }
    // Lists the paths of the sources in document order; an index whose lookup does not return OK
    // is skipped.
    std::vector<std::string> source_paths() const {
        std::vector<std::string> paths;
        for (size_t i = 0; i < kestro_document_source_count(app->workspace.document); ++i) {
            kestro_source_info info{};
            if (kestro_document_source_at(app->workspace.document, i, &info) == KESTRO_STATUS_OK)
                paths.emplace_back(info.path);
        }
        return paths;
    }
    std::string write_png(const std::string &name, int width, int height) {
        // The temporary directory is made on first use and then shared by every file in the test.
        if (dir.empty()) dir = temp_dir();
        const std::string path = dir + "/" + name;
        SDL_Surface *surface = SDL_CreateSurface(width, height, SDL_PIXELFORMAT_RGBA32);
        EXPECT_NE(surface, nullptr);
        SDL_FillSurfaceRect(surface, nullptr, SDL_MapSurfaceRGB(surface, 250, 250, 250));
        EXPECT_TRUE(IMG_SavePNG(surface, path.c_str())) << SDL_GetError();
        SDL_DestroySurface(surface);
        return path;
    }
    static std::string read_file(const std::string &path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void TearDown() override {
        // Clears the clipboard before the fixture goes away, since SDL still holds a pointer to
        // offered and would call back with it.
        SDL_ClearClipboardData();
        AppFixture::TearDown();
    }
    Offer offered;
    std::string dir;
};

TEST_F(Paste, FilesCopiedInAFileManagerAreImportedInTheirOrder) {
    const std::string a = write_png("first shot.png", 320, 200), b = write_png("二.png", 200, 320);
    // The space in the first name is percent-encoded, while the non-ASCII second path is given
    // raw; both must resolve to the files that were written.
    const std::string encoded_a = "file://" + dir + "/first%20shot.png";
    // Three clipboard formats: a CRLF-separated URI list, a GNOME list whose first line is "copy",
    // and plain text with one URI per line.
    const struct {
        const char *type;
        std::string list;
    } cases[] = {
        {"text/uri-list", encoded_a + "\r\nfile://" + b + "\r\n"},
        {"x-special/gnome-copied-files", "copy\n" + encoded_a + "\nfile://" + b},
        {"text/plain;charset=utf-8", encoded_a + "\nfile://" + b},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // The document is emptied for each format, so every case must import exactly a then b.
        app_clear_document(app);
        copy({{c.type}, c.list});
        paste_and_wait();
        EXPECT_EQ(source_paths(), (std::vector<std::string>{a, b})) << app->workspace.status_text;
    }
}

TEST_F(Paste, PastedImagesGoAfterTheSelectedImageInTheirOrder) {
    const std::string a = write_png("a.png", 300, 200), b = write_png("b.png", 300, 200);
    const std::string c = write_png("c.png", 300, 200), d = write_png("d.png", 300, 200);
    copy({{"text/uri-list"}, "file://" + a + "\nfile://" + b});
    paste_and_wait();
    ASSERT_EQ(source_paths(), (std::vector<std::string>{a, b}));
    // Selecting the first image makes the next paste go right after a, before b.
    app->view.selected_image_id = app->workspace.tile_sets[0].id;
    copy({{"text/uri-list"}, "file://" + c + "\nfile://" + d});
    paste_and_wait();
    EXPECT_EQ(source_paths(), (std::vector<std::string>{a, c, d, b}));
    // One undo takes the pasted pair away, wherever they went.
    key(SDLK_Z, SDL_KMOD_CTRL);
    EXPECT_EQ(source_paths(), (std::vector<std::string>{a, b}));
}

TEST_F(Paste, ImageDataIsKeptAsAFileOfItsOwnAndImported) {
    const std::string png = read_file(write_png("copied.png", 400, 300));
    ASSERT_FALSE(png.empty());
    // A program offering several types: the PNG is taken, whatever comes first.
    copy({{"text/html", "image/bmp", "image/png"}, png});
    // The PNG bytes are served even under the other types, so the paste must have asked for the
    // PNG type whatever its place in the list.
    paste_and_wait();
    const std::vector<std::string> paths = source_paths();
    ASSERT_EQ(paths.size(), 1u) << app->workspace.status_text;
    char *pref = SDL_GetPrefPath("Tolvane", "Tolvane");
    ASSERT_NE(pref, nullptr);
    // Pasted image data is stored under the preference folder as Pasted/pasted-….
    const std::string folder = std::string(pref) + "Pasted/pasted-";
    SDL_free(pref);
    EXPECT_EQ(paths[0].rfind(folder, 0), 0u) << paths[0];
    EXPECT_TRUE(paths[0].ends_with(".png")) << paths[0];
    EXPECT_EQ(read_file(paths[0]), png) << "the file holds exactly the bytes copied";
    // Once the import is done, no .partial file is left beside the pasted file.
    EXPECT_FALSE(std::filesystem::exists(paths[0] + ".partial"));

    // The same image pasted again in the same second gets a name of its own.
    paste_and_wait();
    const std::vector<std::string> twice = source_paths();
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_NE(twice[0], twice[1]);
}

TEST_F(Paste, NothingAnImportCanTakeIsSaidAndChangesNothing) {
    const std::string absent = temp_dir() + "/absent.png";
    // An empty clipboard, text that is not a file list, and a URI list naming no local file.
    const Offer offers[] = {
        {{}, ""},
        {{"text/plain;charset=utf-8"}, "just some words"},
        {{"text/uri-list"}, "https://example.invalid/picture.png\n"},
    };
    for (const Offer &offer : offers) {
        SCOPED_TRACE(offer.bytes);
        if (offer.types.empty())
            SDL_ClearClipboardData();
        else
            copy(offer);
        key(SDLK_V, SDL_KMOD_CTRL);
        // Refused before anything starts: no import is running, and no source is added.
        EXPECT_FALSE(app->import.busy);
        EXPECT_STREQ(app->workspace.status_text, "Nothing to paste: copy an image or image files first");
        EXPECT_TRUE(source_paths().empty());
    }
}

}  // namespace
