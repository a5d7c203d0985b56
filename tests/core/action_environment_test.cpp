// What the programs of a run's actions learn of it: the task, its URL without the password, the
// event, the time, and for a change its summary and a diff file (owner-only, written once per
// run, removed once the programs have ended, left-overs of dead processes removed at start-up);
// the prompts and icons of a change carry its note.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/action_diff_file.h"
#include "core/action_runner.h"
#include "core/event_table.h"
#include "core/task_properties.h"
#include "history/version_store.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/file_text.h"
#include "tests/support/local_time.h"
#include "tests/support/wait_until.h"

namespace tellweir::testing {
namespace {

// Sets (or, with nothing, unsets) an environment variable for its lifetime.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) previous_ = old;
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv() {
        if (previous_)
            setenv(name_, previous_->c_str(), 1);
        else
            unsetenv(name_);
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
    std::optional<std::string> previous_;
};

// Records the change notes the prompts and icons carry.
class ChangeDesktop final : public IDesktopPort {
  public:
    void ShowPrompt(const std::string& name, const std::string& text) override {
        Add("prompt " + name + ": " + text);
    }
    void LightTrayIcon(const std::string& name, const std::string& text) override {
        Add("icon " + name + ": " + text);
    }
    // The window opens the target, with the names of what the opener gets.
    std::optional<int> OpenInShell(const std::string& target, ILog* /*log*/,
                                   const ChildEnvironment& environment) override {
        std::string names;
        for (const std::string& entry : environment.entries)
            names += (names.empty() ? "" : ",") + entry.substr(0, entry.find('='));
        Add("open " + target + ": " + names);
        return kShellOpenHandled;
    }
    void ShowChangePrompt(const std::string& name, const std::string& text,
                          const ChangeNote& change) override {
        Add("change prompt " + name + ": " + text + " (" + std::to_string(change.version) + ", " +
            change.summary + ")");
    }
    void LightChangeIcon(const std::string& name, const std::string& text,
                         const ChangeNote& change) override {
        Add("change icon " + name + ": " + text + " (" + std::to_string(change.version) + ", " +
            change.summary + ")");
    }
    std::vector<std::string> Calls() {
        std::lock_guard g(lock_);
        return calls_;
    }

  private:
    void Add(std::string call) {
        std::lock_guard g(lock_);
        calls_.push_back(std::move(call));
    }
    std::mutex lock_;
    std::vector<std::string> calls_;
};

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class ActionEnvironmentTest : public EngineTest {
  protected:
    // A program that writes its TELLWEIR_ environment, a copy of $TELLWEIR_DIFF and that file's
    // mode into files named after it, then "<name>.done".
    std::string Script(const std::string& name) {
        const std::string out = dir_ / name;
        std::string path =
            dir_.WriteFile(name + ".sh",
                           "#!/bin/sh\n"
                           "env | grep '^TELLWEIR_' | sort > '" +
                               out +
                               ".env'\n"
                               "if [ -n \"$TELLWEIR_DIFF\" ]; then\n"
                               "  cat \"$TELLWEIR_DIFF\" > '" +
                               out + ".diff'\n  stat -c %a \"$TELLWEIR_DIFF\" > '" + out +
                               ".mode'\nfi\n"
                               ": > '" +
                               out + ".done'\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    // Runs the Content Changed actions of a run that kept `version` with `summary`.
    void RunChange(std::int32_t version, const std::string& summary, const std::string& actions) {
        task_->SetInt(task::kRunVersion, version);
        task_->SetString(task::kRunChangeSummary, summary);
        task_->SetEventActions(kEventContentChanged, actions);
        task_->HandleEvent(kEventContentChanged);
        task_->RunActions(desktop_);
    }
    std::string Done(const std::string& name) {
        EXPECT_TRUE(WaitUntil([&] { return std::filesystem::exists(dir_ / (name + ".done")); }))
            << name;
        return ReadAll(dir_ / (name + ".env"));
    }

    ScopedEnv runtime_{"XDG_RUNTIME_DIR", dir_ / "runtime"};
    ScopedEnv inherited_{"TELLWEIR_TASK", "inherited from the parent"};
    MonitorTaskPtr task_ = Added("Page", "http://user:secret@site.test/page");
    CVersionStore store_{task_->GetVersionFolder()};
    ChangeDesktop desktop_;
};

TEST_F(ActionEnvironmentTest, ChangeReachesEveryProgramOfTheRun) {
    std::filesystem::create_directories(dir_ / "runtime");
    VersionRecord record;
    record.time = MakeTime(2026, 12, 1, 10, 0);
    record.event = "First Time";
    ASSERT_EQ(store_.Add(record, "price: 10\nshipping: free\n", {}), 1);
    record.time = MakeTime(2026, 12, 1, 10, 5);
    record.event = "Content Changed";
    ASSERT_EQ(store_.Add(record, "price: 12\nshipping: free\n", {}), 2);

    RunChange(2, "1 line added, 1 removed",
              "Create Process " + Script("one") + "\r\nCreate Process " + Script("two") +
                  "\r\nPrompt Changed.\r\nLight Icon Changed.\r\nOpen in Shell page.txt");
    const std::string env = Done("one");
    const std::string diffPath = dir_ / "runtime/tellweir/";
    const std::size_t at = env.find("TELLWEIR_DIFF=" + diffPath);
    ASSERT_NE(at, std::string::npos) << env;
    const std::string diff = env.substr(at + 14, env.find('\n', at) - at - 14);
    EXPECT_EQ(env, "TELLWEIR_DIFF=" + diff +
                       "\n"
                       "TELLWEIR_EVENT=Content Changed\n"
                       "TELLWEIR_SUMMARY=1 line added, 1 removed\n"
                       "TELLWEIR_TASK=Page\n"
                       "TELLWEIR_TIME=2004-03-03 14:05:09\n"
                       "TELLWEIR_URL=http://user:****@site.test/page\n");
    EXPECT_EQ(Done("two"), env) << "one diff file for the run";
    EXPECT_EQ(ReadAll(dir_ / "one.diff"),
              "--- Page version 1\t2026-12-01 10:00:00\n"
              "+++ Page version 2\t2026-12-01 10:05:00\n"
              "@@ -1,2 +1,2 @@\n"
              "-price: 10\n"
              "+price: 12\n"
              " shipping: free\n");
    EXPECT_EQ(ReadAll(dir_ / "one.mode"), "600\n");
    EXPECT_EQ(ModeOf(dir_ / "runtime/tellweir"), 0700U);
    EXPECT_TRUE(WaitUntil([&] { return !std::filesystem::exists(diff); }))
        << "removed once both programs ended";
    EXPECT_EQ(desktop_.Calls(),
              (std::vector<std::string>{"change prompt Page: Changed. (2, 1 line added, 1 removed)",
                                        "change icon Page: Changed. (2, 1 line added, 1 removed)",
                                        "open page.txt: TELLWEIR_TASK,TELLWEIR_URL,TELLWEIR_EVENT,"
                                        "TELLWEIR_TIME,TELLWEIR_SUMMARY,TELLWEIR_DIFF"}));
}

// Only a run that kept a version after another has a diff and a summary (the first version has
// neither); the prompts of a run that kept none are the plain ones.
TEST_F(ActionEnvironmentTest, NoChangeNoDiff) {
    VersionRecord record;
    record.event = "First Time";
    ASSERT_EQ(store_.Add(record, "only\n", {}), 1);
    const struct {
        const char* name;
        std::int32_t version;
        const char* summary;
        const char* changeLines;
        const char* prompt;
    } cases[] = {
        {"unchanged", 0, "", "", "prompt Page: P"},
        // The first version is no change: a plain prompt.
        {"first", 1, "", "", "prompt Page: P"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RunChange(c.version, c.summary, "Create Process " + Script(c.name) + "\r\nPrompt P");
        const std::string env = Done(c.name);
        EXPECT_EQ(env, std::string("TELLWEIR_EVENT=Content Changed\n") + c.changeLines +
                           "TELLWEIR_TASK=Page\n"
                           "TELLWEIR_TIME=2004-03-03 14:05:09\n"
                           "TELLWEIR_URL=http://user:****@site.test/page\n");
        EXPECT_EQ(desktop_.Calls().back(), c.prompt);
    }
    EXPECT_FALSE(std::filesystem::exists(dir_ / "runtime/tellweir")) << "no diff was written";
}

// The diff is asked for only when a program is about to start: prompts, beeps and a broken
// "Create Process" write none.
TEST_F(ActionEnvironmentTest, DiffIsWrittenOnlyForAProgramThatStarts) {
    int asked = 0;
    ActionContext context = TaskActionContext("Page");
    context.change = {2, "1 line added"};
    context.diffFile = [&asked]() -> std::shared_ptr<const CActionDiffFile> {
        ++asked;
        return nullptr;
    };
    for (const char* line :
         {"Prompt P", "Light Icon L", "Beep", "Create Process", "Create Process /no/such/program"})
        RunActionLine(line, nullptr, context, desktop_);
    EXPECT_EQ(asked, 0);
    RunActionLine("Create Process " + Script("started"), nullptr, context, desktop_);
    EXPECT_EQ(asked, 1);
    EXPECT_NE(Done("started").find("TELLWEIR_SUMMARY=1 line added\n"), std::string::npos);
}

// $XDG_RUNTIME_DIR/tellweir only when it is this user's own folder, else the cache's; what
// dead processes left there goes at start-up, what live ones hold stays.
TEST_F(ActionEnvironmentTest, FolderAndLeftovers) {
    const std::string cacheDiffs = AppSettings().String(setting::kCacheFolder) + "/Diffs";
    {
        ScopedEnv none("XDG_RUNTIME_DIR", std::nullopt);
        EXPECT_EQ(ActionDiffFolder(), cacheDiffs);
        EXPECT_EQ(ModeOf(cacheDiffs), 0700U);
    }
    std::filesystem::create_directories(dir_ / "runtime");
    std::filesystem::create_directories(dir_ / "elsewhere");
    std::filesystem::create_directory_symlink(dir_ / "elsewhere", dir_ / "runtime/tellweir");
    EXPECT_EQ(ActionDiffFolder(), cacheDiffs) << "a link is not followed";
    std::filesystem::remove(dir_ / "runtime/tellweir");
    EXPECT_EQ(ActionDiffFolder(), dir_ / "runtime/tellweir");

    const std::string folder = dir_ / "runtime/tellweir";
    const std::string dead = folder + "/99999998-1.diff";  // past the largest process id
    const std::string mine = folder + "/" + std::to_string(::getpid()) + "-1.diff";
    const std::string parents = folder + "/" + std::to_string(::getppid()) + "-3.diff";
    const std::string other = folder + "/notes.txt";
    const std::string deadInCache = cacheDiffs + "/99999998-2.diff";
    for (const std::string& path : {dead, mine, parents, other, deadInCache})
        WriteAll(path, "x");
    RemoveLeftoverDiffFiles();
    EXPECT_FALSE(std::filesystem::exists(dead));
    EXPECT_FALSE(std::filesystem::exists(deadInCache));
    EXPECT_TRUE(std::filesystem::exists(mine));
    EXPECT_TRUE(std::filesystem::exists(parents));
    EXPECT_TRUE(std::filesystem::exists(other));
}

}  // namespace
}  // namespace tellweir::testing
