/*
 * Drives the background update check with a fake transport run on an SDL thread, checks how the
 * window takes up the result, then checks how the offer is worded. start_check builds a job as
 * start-up does and stores it and its thread in the view, so the main loop's turns, the event
 * handler and stop() find them. The fixture's service_ and run_ are shared with that thread and
 * must outlive it. The fake's hold keeps a check waiting while the window goes on turning. The
 * offer tests build jobs by hand and need no thread.
 */
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "app_fixture.h"

namespace {

// A successful answer that offers no update; it is the fake's default reply.
constexpr const char *kNoUpdate = R"({"success":true,"hasUpdate":false})";

// A transport that answers from memory. With `hold` set it waits (at most ten
// seconds) until `hold` is cleared, like a slow network.
struct FakeService {
    kestro_status status = KESTRO_STATUS_OK;
    uint32_t http_status = 200;
    std::string answer = kNoUpdate;
    // These are atomics because the check's thread writes them while the test thread reads them.
    SDL_AtomicInt hold{};
    SDL_AtomicInt calls{};
    SDL_AtomicInt finished{};
    // These are plain strings written by the thread; the tests read them only after the app has
    // waited for it.
    std::string url;
    std::string body;

    static kestro_status post(void *user, const char *url, const char *body, char *response, size_t size,
                              uint32_t *out_http_status) {
        auto *service = static_cast<FakeService *>(user);
        SDL_AddAtomicInt(&service->calls, 1);
        service->url = url;
        service->body = body;
        // Waits in 5 ms steps while hold is set, giving up after ten seconds. The answer is then
        // copied, cut to the caller's `size`.
        for (int waited = 0; SDL_GetAtomicInt(&service->hold) != 0 && waited < 10000; waited += 5)
            SDL_Delay(5);
        SDL_strlcpy(response, service->answer.c_str(), size);
        *out_http_status = service->http_status;
        // finished is set before returning, so a test that sees it knows the transport call has
        // ended.
        SDL_SetAtomicInt(&service->finished, 1);
        return service->status;
    }
};

// The thread's data for one check, kept in the fixture so that it outlives the thread.
struct CheckRun {
    app_update_job *job;
    FakeService *service;
};

int SDLCALL run_fake_check(void *data) {
    auto *run = static_cast<CheckRun *>(data);
    // The thread returns whatever app_update_run returns for this job and fake transport.
    return app_update_run(run->job, FakeService::post, run->service);
}

// Drops events of one type, as a full or failing event queue would.
bool SDLCALL drop_event_type(void *userdata, SDL_Event *event) {
    // SDL drops an event when the filter returns false, so only events of the stored type are
    // dropped.
    return event->type != *static_cast<Uint32 *>(userdata);
}

class UpdateCheck : public AppFixture {
  protected:
    // Starts the check as start-up does, over the fake service.
    void start_check() {
        // The job carries the app's update event type, which is what it posts when it finishes.
        app_update_job *job = app_update_job_create(app->view.update_event);
        ASSERT_NE(job, nullptr);
        run_ = {job, &service_};
        app->view.update_check = job;
        // The thread gets &run_, a fixture member, so the pointer stays good until the thread is
        // waited for.
        app->view.update_thread = SDL_CreateThread(run_fake_check, "kestro-update-check", &run_);
        ASSERT_NE(app->view.update_thread, nullptr) << SDL_GetError();
    }

    // Polls the job's state every 5 ms for up to ten seconds.
    bool wait_for_state(int state) {
        for (int waited = 0; waited < 10000; waited += 5) {
            if (SDL_GetAtomicInt(&run_.job->state) == state) return true;
            SDL_Delay(5);
        }
        return false;
    }

    FakeService service_;
    CheckRun run_{};
};

TEST_F(UpdateCheck, JobNamesThisBuild) {
    app_update_job *job = app_update_job_create(app->view.update_event);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->event_type, app->view.update_event);
    EXPECT_EQ(SDL_GetAtomicInt(&job->state), APP_JOB_RUNNING);
    // The job records this build's version, platform and architecture; on other architectures, no
    // architecture is checked.
    EXPECT_STREQ(job->current_version, "3.0.19");
#if defined(__APPLE__)
    EXPECT_STREQ(job->platform, "macos");
#else
    EXPECT_STREQ(job->platform, "linux");
#endif
#if defined(__x86_64__)
    EXPECT_STREQ(job->architecture, "amd64");
#elif defined(__aarch64__)
    EXPECT_STREQ(job->architecture, "arm64");
#endif
    EXPECT_FALSE(job->result.available);
    EXPECT_EQ(job->http_status, 0u);
    app_update_job_destroy(job);
    // Destroying a null job is accepted.
    app_update_job_destroy(nullptr);
}

TEST_F(UpdateCheck, FinishedCheckIsHandledAndFreedWithoutAWord) {
    struct Outcome {
        const char *what;
        kestro_status transport;
        uint32_t http;
        const char *answer;
    };
    // Each outcome ends without an offer: no update, no network, a server error, a cut-off answer,
    // or a latest version equal to this build's.
    const Outcome outcomes[] = {
        {"no update", KESTRO_STATUS_OK, 200, kNoUpdate},
        {"no network", KESTRO_STATUS_IO_ERROR, 0, ""},
        {"server error", KESTRO_STATUS_OK, 500, kNoUpdate},
        {"malformed answer", KESTRO_STATUS_OK, 200, "{\"success\":true,"},
        {"not newer", KESTRO_STATUS_OK, 200, R"({"success":true,"hasUpdate":true,"latestVersion":"3.0.19"})"},
    };
    for (const Outcome &outcome : outcomes) {
        SCOPED_TRACE(outcome.what);
        // service_ is reset so that calls counts this check alone.
        service_ = {};
        service_.status = outcome.transport;
        service_.http_status = outcome.http;
        service_.answer = outcome.answer;
        app_set_status(app, "before");
        start_check();
        // The app clears update_check once it has handled the finished job, and that ends the
        // turning.
        ASSERT_TRUE(turn_until([&] { return app->view.update_check == nullptr; }, 10000));
        EXPECT_EQ(app->view.update_thread, nullptr) << "the thread was waited for";
        EXPECT_STREQ(app->workspace.status_text, "before") << "a check that offers nothing says nothing";
        EXPECT_EQ(SDL_GetAtomicInt(&service_.calls), 1);
    }
}

TEST_F(UpdateCheck, ThreadPostsThisBuildsRequestToTheUpdateEndpoint) {
    start_check();
    ASSERT_TRUE(turn_until([&] { return app->view.update_check == nullptr; }, 10000));
    EXPECT_EQ(service_.url, KESTRO_UPDATE_ENDPOINT);
    const std::string expected =
        std::string(R"({"clientName":"KestroReader","currentVersion":"3.0.19","platform":")") +
#if defined(__APPLE__)
        "macos" +
#else
        "linux" +
#endif
        R"(","architecture":")";
    EXPECT_EQ(service_.body.substr(0, expected.size()), expected);
}

TEST_F(UpdateCheck, LostEventIsPickedUpWhenTheQueueIsEmpty) {
    SDL_EventFilter previous_filter = nullptr;
    void *previous_data = nullptr;
    // The current filter is saved and put back as soon as the state is seen, before any assertion
    // could end the test with events still being dropped.
    const bool had_filter = SDL_GetEventFilter(&previous_filter, &previous_data);
    Uint32 dropped = app->view.update_event;
    SDL_SetEventFilter(drop_event_type, &dropped);
    start_check();
    // With the push filtered out, the thread marks its job as not posted.
    const bool unposted = wait_for_state(APP_JOB_UNPOSTED);
    if (had_filter)
        SDL_SetEventFilter(previous_filter, previous_data);
    else
        SDL_SetEventFilter(nullptr, nullptr);
    ASSERT_TRUE(unposted) << "the push failed and the thread said so";
    EXPECT_FALSE(SDL_HasEvent(app->view.update_event));

    // A single turn of the main loop, with no event queued, still finds the finished job and
    // handles it.
    turn();
    EXPECT_EQ(app->view.update_check, nullptr) << "picked up without an event";
    EXPECT_EQ(app->view.update_thread, nullptr);
}

TEST_F(UpdateCheck, StaleOrMissingJobsAreIgnored) {
    start_check();
    // A second job, marked as posted but not the view's check, stands for a leftover event.
    app_update_job *stale = app_update_job_create(app->view.update_event);
    ASSERT_NE(stale, nullptr);
    SDL_SetAtomicInt(&stale->state, APP_JOB_POSTED);
    app_handle_update_event(app, stale);
    app_handle_update_event(app, nullptr);
    EXPECT_EQ(app->view.update_check, run_.job) << "the running check is untouched";
    EXPECT_NE(app->view.update_thread, nullptr);
    EXPECT_EQ(SDL_GetAtomicInt(&stale->state), APP_JOB_POSTED) << "a stale job is not taken";
    app_update_job_destroy(stale);
    // The real check is still allowed to finish, so its thread is waited for before the fixture
    // ends.
    ASSERT_TRUE(turn_until([&] { return app->view.update_check == nullptr; }, 10000));
}

TEST_F(UpdateCheck, InterfaceKeepsRunningWhileTheCheckWaits) {
    // With hold set the transport blocks, so the five turns return while the check is still
    // running.
    SDL_SetAtomicInt(&service_.hold, 1);
    start_check();
    for (int i = 0; i < 5; ++i)
        turn();
    EXPECT_EQ(app->view.update_check, run_.job) << "still waiting for the network";
    EXPECT_EQ(SDL_GetAtomicInt(&service_.finished), 0);
    SDL_SetAtomicInt(&service_.hold, 0);
    ASSERT_TRUE(turn_until([&] { return app->view.update_check == nullptr; }, 10000));
}

TEST_F(UpdateCheck, QuittingWaitsForARunningCheck) {
    SDL_SetAtomicInt(&service_.hold, 1);
    start_check();
    // Releases the transport after 300 ms from another thread, while stop() on this thread waits
    // for the check.
    std::thread network([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        SDL_SetAtomicInt(&service_.hold, 0);
    });
    stop();
    // finished is 1 once stop() returns, which shows that shutdown waited for the thread.
    EXPECT_EQ(SDL_GetAtomicInt(&service_.finished), 1) << "shutdown returned before the check ended";
    network.join();
}

TEST_F(UpdateCheck, StartsOnlyWithTheHttpsClientAndOnce) {
    // Without the HTTPS client, starting creates neither a job nor a thread.
    app->view.http_ready = false;
    app_start_update_check(app);
    EXPECT_EQ(app->view.update_check, nullptr);
    EXPECT_EQ(app->view.update_thread, nullptr);

    start_check();
    app->view.http_ready = true;  // never reaches the network: a check already exists
    app_start_update_check(app);
    EXPECT_EQ(app->view.update_check, run_.job);
    app->view.http_ready = false;
    ASSERT_TRUE(turn_until([&] { return app->view.update_check == nullptr; }, 10000));
}

// ---- The offer's text ------------------------------------------------------

app_update_job offered(const std::string &notes) {
    // Only the status, availability, version and notes are filled in; notes longer than the field
    // are cut by SDL_strlcpy.
    app_update_job job{};
    job.status = KESTRO_STATUS_OK;
    job.result.available = true;
    SDL_strlcpy(job.result.latest_version, "3.1.0", sizeof(job.result.latest_version));
    SDL_strlcpy(job.result.release_notes, notes.c_str(), sizeof(job.result.release_notes));
    return job;
}

std::string message_for(const app_update_job &job, kestro_locale locale) {
    char message[1200];
    std::memset(message, 'X', sizeof(message));
    if (!app_update_offer_message(&job, locale, message, sizeof(message))) return "<none>";
    return message;
}

TEST(UpdateOffer, MessageNamesTheVersionAndTheNotes) {
    EXPECT_EQ(message_for(offered(""), KESTRO_LOCALE_ENGLISH),
              "Version 3.1.0 is available. Download it now?");
    EXPECT_EQ(message_for(offered("Faster export"), KESTRO_LOCALE_ENGLISH),
              "Version 3.1.0 is available.\n\nFaster export\n\nDownload it now?");
    EXPECT_EQ(message_for(offered("Faster export"), KESTRO_LOCALE_JAPANESE),
              "バージョン 3.1.0 を利用できます。\n\nFaster export\n\nダウンロードページを開きますか？");
    EXPECT_EQ(message_for(offered(""), KESTRO_LOCALE_CHINESE), "新版本 3.1.0 已发布，是否现在下载？");
}

TEST(UpdateOffer, NotesAreCutTo800BytesInEveryLanguageWithoutSplittingACharacter) {
    // 5000 bytes of notes are cut to exactly 800 in each language, and the whole message stays
    // under the 1200-byte buffer.
    const std::string long_notes(5000, 'n');
    for (kestro_locale locale : {KESTRO_LOCALE_ENGLISH, KESTRO_LOCALE_CHINESE, KESTRO_LOCALE_JAPANESE}) {
        const std::string message = message_for(offered(long_notes), locale);
        EXPECT_NE(message.find(std::string(800, 'n')), std::string::npos) << "locale " << locale;
        EXPECT_EQ(message.find(std::string(801, 'n')), std::string::npos) << "locale " << locale;
        EXPECT_LT(message.size(), 1200u);
    }
    // 799 bytes, then a three-byte character that would end at byte 802.
    const std::string straddling = std::string(799, 'n') + "\xe4\xb8\xad" + "tail";
    // The character would end at 799 + 3 = 802, past 800, so it and the tail are dropped and the
    // notes stop after the 799 bytes.
    const std::string message = message_for(offered(straddling), KESTRO_LOCALE_ENGLISH);
    EXPECT_NE(message.find(std::string(799, 'n') + "\n\nDownload it now?"), std::string::npos)
        << "the character is dropped whole";
    // Here the character ends at 797 + 3 = 800, exactly at the limit, so it is kept.
    const std::string fitting = std::string(797, 'n') + "\xe4\xb8\xad" + "tail";
    EXPECT_NE(message_for(offered(fitting), KESTRO_LOCALE_CHINESE).find(fitting.substr(0, 800) + "\n\n"),
              std::string::npos)
        << "a character ending at byte 800 stays";
}

TEST(UpdateOffer, NothingIsOfferedUnlessTheCheckFoundAnUpdate) {
    // A failed check, or one that found no update, gives no message even when notes are present.
    app_update_job failed = offered("x");
    failed.status = KESTRO_STATUS_INVALID_DATA;
    EXPECT_EQ(message_for(failed, KESTRO_LOCALE_ENGLISH), "<none>");
    app_update_job not_available = offered("x");
    not_available.result.available = false;
    EXPECT_EQ(message_for(not_available, KESTRO_LOCALE_ENGLISH), "<none>");
    // With a null job, the call returns false and leaves the buffer as an empty string.
    char message[8] = "x";
    EXPECT_FALSE(app_update_offer_message(nullptr, KESTRO_LOCALE_ENGLISH, message, sizeof(message)));
    EXPECT_STREQ(message, "");
}

}  // namespace
