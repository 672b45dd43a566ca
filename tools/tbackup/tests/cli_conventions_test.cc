// The conventions every tbackup command keeps, checked on the real binary: exit codes,
// exactly one JSON document on stdout with --json (for success and for errors) whose
// names are snake_case, whose times are ISO 8601 with the device's offset, whose sizes
// are byte counts and whose kinds and states are lowercase words, the documented fields
// of each command, --json anywhere on the line, and the progress lines of the long
// commands on a pipe. Python's json module parses what the
// program printed, so the documents are checked by a reader nobody here wrote.
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/card_list.h"
#include "ftp/tests/proftpd_server.h"
#include "platform/net/tls_channel.h"
#include "sample/sample_device.h"
#include "tests/support/run_tool.h"
#include "tests/support/test_device.h"
#include "tools/tbackup/exit_codes.h"
#include "tools/tbackup/tests/process_runner.h"
#include "tools/tbackup/tests/sample_device_fixture.h"

namespace talvo::cli {
namespace {

// Checks one JSON document (argv[1]: its file) for the fields named in argv[2:]: dotted
// paths, "[0]" for an array's first element. Prints every problem found.
constexpr const char* kCheckDocument = R"PY(
import json, re, sys
text = open(sys.argv[1], encoding="utf-8").read()
try:
    doc = json.loads(text)
except ValueError as e:
    print("not one JSON document:", e, repr(text[:300])); sys.exit(1)
problems = []
def walk(v, path):
    if isinstance(v, dict):
        for k, x in v.items():
            if not re.fullmatch(r"[a-z][a-z0-9_]*", k): problems.append("name not snake_case: " + path + k)
            if k == "time" and x is not None and not re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d", str(x)):
                problems.append("time not ISO 8601 with offset: %s%s = %r" % (path, k, x))
            if k in ("kind", "state", "status", "phase", "operation", "method", "security") and isinstance(x, str) and not re.fullmatch(r"[a-z][a-z0-9_]*", x):
                problems.append("kind or state not a lowercase word: %s%s = %r" % (path, k, x))
            if (k in ("bytes", "size") or k.endswith("_bytes") or k.startswith("bytes_")) and not (isinstance(x, int) and x >= 0):
                problems.append("size not in bytes: %s%s = %r" % (path, k, x))
            walk(x, path + k + ".")
    elif isinstance(v, list):
        for x in v: walk(x, path + "[].")
walk(doc, "")
for want in sys.argv[2:]:
    v = doc
    for part in re.findall(r"[^.\[\]]+|\[0\]", want):
        if part == "[0]":
            v = v[0] if isinstance(v, list) and v else None
        else:
            v = v.get(part, KeyError) if isinstance(v, dict) else KeyError
        if v is KeyError or v is None and part == "[0]":
            problems.append("missing " + want); break
print("\n".join(problems)); sys.exit(1 if problems else 0)
)PY";

// Checks the progress lines of a long command (argv[1]: stderr): every line one JSON
// object; progress lines with the counters and the phase, each phase of argv[2:] among
// them; questions answered without a user with their answer; the last one "done" with
// every file and byte counted.
constexpr const char* kCheckProgress = R"PY(
import json, sys
lines = [l for l in open(sys.argv[1], encoding="utf-8").read().split("\n") if l]
progress = []
for l in lines:
    try: o = json.loads(l)
    except ValueError: print("not a JSON line:", repr(l)); sys.exit(1)
    if o.get("type") == "progress": progress.append(o)
    elif o.get("type") == "question":
        if not o.get("message") or o.get("answer") not in ("yes", "no") or not o.get("answered_by"):
            print("question line without its answer:", l); sys.exit(1)
    elif o.get("type") not in ("note", "item"): print("unknown line:", l); sys.exit(1)
fields = ["operation", "phase", "item", "bytes_done", "bytes_total", "files_done", "files_total", "elapsed_seconds"]
for o in progress:
    for f in fields:
        if f not in o: print("missing", f, "in", o); sys.exit(1)
    if not o["phase"].islower(): print("phase not a lowercase word:", o["phase"]); sys.exit(1)
phases = [o["phase"] for o in progress]
for p in sys.argv[2:] + ["done"]:
    if p not in phases: print("no phase", p, "in", phases); sys.exit(1)
last = progress[-1]
if last["phase"] != "done" or last["files_done"] != last["files_total"] or last["bytes_done"] != last["bytes_total"] or last["files_total"] == 0:
    print("last line not complete:", last); sys.exit(1)
)PY";

// Every command in these tests runs as a process of its own against the device folder at
// dev_->root(), while the test itself reaches the same device through dev_. What one command
// leaves there, the next one finds, so the order of the steps within a test matters.
class CliConventionsTest : public SampleDeviceTest {
 protected:
  // offset_ is passed by address, so its value carries over from call to call within a test. The
  // tests call this before a backup whose set needs a different time, and so a different name,
  // from the one before.
  void NextMinutes() { cli::NextMinutesForProcesses(dev_->device(), &offset_); }
  ProcessResult Tbackup(std::vector<std::string> args, const std::string& input = "") {
    // The device goes in front: {"sets", "--json"} runs as --device ROOT sets --json. A case that
    // brings its own --device puts a second one on the line, and the case with ROOT/none expects
    // "not found", so the later one has to count. args is a copy, so the caller's list stays as it
    // was.
    args.insert(args.begin(), {"--device", dev_->root()});
    return RunTbackupProcess(args, input);
  }
  // The problems the checker finds in `text` ("" when none).
  std::string Check(const char* script, const std::string& text, const std::vector<std::string>& fields = {}) {
    // The same file is written again for each check, so it holds just the last text checked.
    const std::string path = dev_->root() + "/checked.json";
    // The stream is a temporary that is closed, and so flushed, at the end of this statement.
    // Python therefore finds the whole text in the file. Binary mode keeps the bytes as the
    // program printed them.
    std::ofstream(path, std::ios::binary) << text;
    // With python3 -c the script sees "-c" as sys.argv[0], so the path becomes argv[1] and the
    // fields, or for the progress checker the phases, start at argv[2].
    std::vector<std::string> argv{"python3", "-c", script, path};
    argv.insert(argv.end(), fields.begin(), fields.end());
    std::string out;
    const int rc = testing::RunTool(argv, &out);
    // Any exit code but 0 gives a text that is not empty, even if the script printed nothing. A
    // checker that cannot run or ends in an exception therefore fails the test too, instead of
    // passing for "no problems".
    return rc == 0 ? std::string() : "checker exit " + std::to_string(rc) + ": " + out;
  }
  // Returns the path on the host, ready to be used as a command's --password-file. A file of the
  // same name is replaced.
  std::string WriteFile(const std::string& name, const std::string& text) {
    const std::string path = dev_->root() + "/" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // The FTPS server of the tests (TLS required on both connections), set up as the
  // device's FTP server.
  void StartFtpServer(std::unique_ptr<testing::ProftpdServer>* server) {
    // The server is handed out through a pointer because the ASSERT macros return from the
    // function they stand in, which must then be void. They end just this function, so a caller
    // has to wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    std::string error;
    *server = testing::ProftpdServer::Start(testing::ProftpdServer::DataTls::kRequired, &error);
    ASSERT_NE(*server, nullptr) << error;
    // The server's CA, through this process's device, whose configuration the clock steps
    // write back.
    ASSERT_EQ(platform::SetDeviceTlsCaFile((*server)->ca_file()), 0u);
    // The password goes in through a file and not on the command line. The newline ends the line
    // in the file and is not part of the password the server knows.
    const std::string password = WriteFile("ftp-password.txt", std::string(testing::ProftpdServer::kPassword) + "\n");
    const ProcessResult r = Tbackup({"ftp", "setup", "--host", "127.0.0.1", "--port", std::to_string((*server)->port()),
                                     "--user", testing::ProftpdServer::kUser, "--password-file", password, "--passive",
                                     "--security", "required", "--protect-data", "--json"});
    ASSERT_EQ(r.rc, kExitOk) << r.out << r.err;
    // The document of the setup describes the server but must not repeat the password that was
    // just read.
    EXPECT_EQ(r.out.find(testing::ProftpdServer::kPassword), std::string::npos);
  }

  // Starts at 0 in each test, since gtest builds a new fixture object for every TEST_F.
  int64_t offset_ = 0;
};

// These have to be present in the document of every failing command. The checker looks for the
// names and not at the values; the exit code is compared separately, on the process itself.
const std::vector<std::string> kErrorFields = {"error.code", "error.name", "error.message", "error.exit_code"};

// One device serves the whole test: a first backup, then a table of commands that use its set,
// then cases that need the device or a password prepared in a special way.
TEST_F(CliConventionsTest, EveryCommandPrintsOneDocumentWithItsFieldsAndTheRightExitCode) {
  NextMinutes();
  // This set is what "latest" and sets[0] mean in the table below, so nothing after it makes sense
  // if it fails; hence ASSERT and not EXPECT.
  const ProcessResult first = Tbackup({"backup", "--json"});
  ASSERT_EQ(first.rc, kExitOk) << first.out << first.err;
  // A field counts as present even when its value is null. A path with [0] asks for more: the
  // array must have at least one element, and that element must not be null.
  EXPECT_EQ(Check(kCheckDocument, first.out,
                  {"project", "set.name", "set.path", "set.time", "set.pinned", "update", "unattended", "result.code",
                   "result.name", "items.total", "items.new", "items.changed", "items.unchanged", "items.failed",
                   "bytes_total", "bytes_stored", "set_bytes", "duration_seconds", "failed"}),
            "");
  // The checker adds "done" to these phases itself. It asks that each one occurs, not in which
  // order. With no progress lines at all it fails at the first phase, "analyzing".
  EXPECT_EQ(Check(kCheckProgress, first.err, {"analyzing", "small_files", "large_files"}), "") << first.err;
  // The password of the encrypted project Safe: the table creates the project with it, and the
  // backup near the end of the test needs the same file again.
  const std::string secret = WriteFile("secret.txt", "Open Sesame\n");

  // The rows run in this order on one device and build on each other. Safe is created before it is
  // changed, and "project use Default" makes sure that later rows without --project work on the
  // project that has the set. "project rm Safe" must fail for want of a confirmation, because Safe
  // is used again after the table. The ftp rows expect "not found" since this test never sets up a
  // server. "rm latest" takes an item out of the set, so it stands after the commands that read
  // the whole set.
  const struct {
    std::vector<std::string> args;
    int rc;
    std::vector<std::string> fields;
    std::vector<std::string> progress_phases = {};  // a long command's: its progress lines are checked
  } cases[] = {
      // --json stands anywhere on the line.
      {{"--json", "--version"}, kExitOk, {"program", "version"}},
      {{"projects", "--json"}, kExitOk, {"projects[0].index", "projects[0].name", "projects[0].current"}},
      {{"--json", "sets"}, kExitOk, {"project", "sets[0].name", "sets[0].time", "sets[0].bytes", "sets[0].state",
                                     "sets[0].pinned"}},
      {{"project", "--json", "show"}, kExitOk, {"name", "folder", "compression", "max_sets", "encryption.enabled"}},
      {{"project", "new", "Safe", "--encrypt", "aes", "--password-file", secret, "--json"}, kExitOk,
       {"name", "encryption.method"}},
      {{"project", "set", "Safe", "--max-sets", "2", "--json"}, kExitOk, {"max_sets"}},
      {{"project", "use", "Default", "--json"}, kExitOk, {"name"}},
      {{"select", "--json"}, kExitOk, {"device.categories", "cards"}},
      {{"items", "--project", "0", "--json"}, kExitOk, {"items[0].path", "items[0].kind", "totals.bytes"}},
      {{"log", "--json"}, kExitOk, {"project", "empty", "text"}},
      {{"ls", "--json"}, kExitOk, {"set.name", "set.time", "encrypted", "entries[0].path", "entries[0].kind",
                                   "entries[0].size", "entries[0].time", "totals.bytes", "damaged"}},
      {{"restore", "\\My Documents\\Personal", "--yes", "--no-stop-apps", "--json"}, kExitOk,
       {"set.name", "full", "exact_copy", "result.code", "reset_needed", "items.restored", "report[0].path",
        "report[0].status", "damaged"},
       {"analyzing", "restoring", "finalizing"}},
      {{"export", "latest", "\\My Documents\\Personal", "--to", dev_->root() + "/exported", "--json"}, kExitOk,
       {"set.name", "to", "exported", "items[0].path", "items[0].to", "items[0].status"},
       {"exporting"}},
      {{"device", "--json"}, kExitOk, {"volumes[0].root", "volumes[0].free_bytes"}},
      {{"pin", "latest", "--json"}, kExitOk, {"name", "path", "pinned"}},
      {{"unpin", "latest", "--json"}, kExitOk, {"name", "pinned"}},
      {{"sets", "prune", "--keep", "3", "--dry-run", "--json"}, kExitOk, {"keep", "dry_run", "deleted"}},
      {{"ftp", "setup", "--json"}, kExitOk, {"defined", "security"}},
      {{"verify", "--json"}, kExitOk, {"set.name", "verdict", "verdict_message", "files.processed", "files.listed",
                                       "duration_seconds", "items[0].path", "items[0].kind", "items[0].label",
                                       "items[0].result", "items[0].code", "items[0].explanation"}},
      {{"diff", "--content", "--json"}, kExitOk, {"set.name", "compared_by_content", "verdict", "differences",
                                                   "items[0].path", "items[0].date_state", "items[0].content_state",
                                                   "items[0].different", "applied"}},
      {{"compare", "latest", "latest", "--json"}, kExitOk,
       {"first_set.name", "second_set.name", "verdict", "differences", "files.listed", "items[0].label",
        "items[0].first.size", "items[0].second.time", "items[0].differs_by"}},
      {{"check", "--deep", "--json"}, kExitOk, {"set.name", "verdict", "quick.passed", "quick.stored_checksum",
                                                 "quick.computed_checksum", "deep.entries", "deep.damaged",
                                                 "deep.items"}},
      {{"regdiff", "--root", "HKCR", "--json"}, kExitOk,
       {"set.name", "verdict", "roots[0].root", "roots[0].state", "roots[0].entries", "written"}},
      {{"rm", "latest", "\\My Documents\\To Do.txt", "--yes", "--json"}, kExitOk,
       {"set.name", "removed[0]", "not_removed", "checksum_renewed", "damaged"}},
      {{"schedule", "--update", "--days", "weekdays", "--at", "20:00", "--json"}, kExitOk,
       {"project", "mode", "days[0]", "kind", "at", "next_run", "alarm"}},
      {{"next", "--json"}, kExitOk, {"next_run", "due", "alarm", "scheduler_on", "projects[0].name", "projects[0].mode"}},
      // Errors: the document is the error's.
      {{"nosuch", "--json"}, kExitUsage, kErrorFields},
      {{"backup", "--bogus", "--json"}, kExitUsage, kErrorFields},
      {{"sets", "rm", "--json"}, kExitUsage, kErrorFields},
      {{"sets", "--project", "Nope", "--json"}, kExitNotFound, kErrorFields},
      {{"sets", "rm", "Nobody 20-01-01 00-00", "--json"}, kExitNotFound, kErrorFields},
      {{"backup", "--update", "Nobody", "--json"}, kExitNotFound, kErrorFields},
      {{"--device", dev_->root() + "/none", "sets", "--json"}, kExitNotFound, kErrorFields},
      {{"project", "new", "a:b", "--json"}, kExitFailure, kErrorFields},
      {{"project", "rm", "Safe", "--json"}, kExitFailure, kErrorFields},  // nobody to confirm it
      {{"ftp", "test", "--json"}, kExitNotFound, kErrorFields},
      {{"ftp", "setup", "--port", "x", "--json"}, kExitUsage, kErrorFields},
      {{"ftp", "log", "--json"}, kExitUsage, kErrorFields},
      {{"ftp", "sets", "--json"}, kExitNotFound, kErrorFields},
      {{"ftp", "upload", "Nobody", "--json"}, kExitNotFound, kErrorFields},
      {{"ftp", "download", "--json"}, kExitUsage, kErrorFields},
      {{"projects", "extra", "--json"}, kExitUsage, kErrorFields},
      {{"project", "show", "Nope", "--json"}, kExitNotFound, kErrorFields},
      {{"project", "use", "9", "--json"}, kExitNotFound, kErrorFields},
      {{"project", "set", "Nope", "--stop-apps", "--json"}, kExitNotFound, kErrorFields},
      {{"select", "--card", "Nope", "--json"}, kExitNotFound, kErrorFields},
      {{"items", "--project", "Nope", "--json"}, kExitNotFound, kErrorFields},
      {{"log", "--project", "Nope", "--json"}, kExitNotFound, kErrorFields},
      {{"pin", "Nobody", "--json"}, kExitNotFound, kErrorFields},
      {{"unpin", "--json"}, kExitUsage, kErrorFields},
      {{"device", "extra", "--json"}, kExitUsage, kErrorFields},
      {{"sets", "prune", "--keep", "0", "--json"}, kExitUsage, kErrorFields},
      {{"restore", "\\Nowhere", "--yes", "--json"}, kExitNotFound, kErrorFields},
      {{"export", "latest", "--json"}, kExitUsage, kErrorFields},
      {{"verify", "Nobody", "--json"}, kExitNotFound, kErrorFields},
      {{"diff", "--apply", "sideways", "--json"}, kExitUsage, kErrorFields},
      {{"compare", "latest", "--json"}, kExitUsage, kErrorFields},
      {{"check", "a", "b", "--json"}, kExitUsage, kErrorFields},
      {{"rm", "latest", "--json"}, kExitUsage, kErrorFields},
      {{"regdiff", "--html", "a", "--text", "b", "--json"}, kExitUsage, kErrorFields},
      {{"schedule", "--at", "25:00", "--json"}, kExitUsage, kErrorFields},
      {{"schedule", "--every", "13", "--json"}, kExitUsage, kErrorFields},
      {{"schedule", "--project", "Nope", "--json"}, kExitNotFound, kErrorFields},
      {{"next", "extra", "--json"}, kExitUsage, kErrorFields},
      {{"rm", "latest", "\\Nowhere", "--yes", "--json"}, kExitNotFound, kErrorFields},
      {{"rm", "latest", "\\My Documents\\Shopping List.txt", "--json"}, kExitFailure, kErrorFields},
  };
  // The loop uses EXPECT, so a row that fails does not hide the results of the rows after it. The
  // joined command line tells in the message which row it was.
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    const ProcessResult r = Tbackup(c.args);
    EXPECT_EQ(r.rc, c.rc) << line << "\n" << r.out << r.err;
    // Errors are looked for on stdout as well: with --json the error's document takes the place of
    // the result, and stderr is left for the progress lines.
    EXPECT_EQ(Check(kCheckDocument, r.out, c.fields), "") << line;
    // An empty list, the default of the member, means that stderr is not looked at. Restore and
    // export name phases, so for them the last line must also be "done" with its counters equal to
    // the totals.
    if (!c.progress_phases.empty()) {
      EXPECT_EQ(Check(kCheckProgress, r.err, c.progress_phases), "") << line << r.err;
    }
  }

  // Applying differences tells what failed on JSON lines too: a folder where the set has
  // a file cannot take the file back.
  const std::u16string diary = u"\\My Documents\\Personal\\Diary.txt";
  // The file is replaced through the test's own device object, behind the back of the set. The
  // next command is a new process and meets the folder as something that was already there.
  ASSERT_EQ(dev_->device().files().DeleteFile(diary), err::kOk);
  ASSERT_EQ(dev_->device().files().CreateDirectory(diary), err::kOk);
  {
    const ProcessResult r = Tbackup({"diff", "--apply", "to-device", "--json"});
    // The [0] makes this more than a check for the field: at least one item has to be listed under
    // "applied", even though the file could not be written.
    EXPECT_EQ(Check(kCheckDocument, r.out, {"set.name", "applied.items[0].path"}), "") << r.out;
    std::istringstream lines(r.err);
    for (std::string l; std::getline(lines, l);) {
      // Tests the shape of a line without parsing it: it begins with { and ends with }. The check
      // for an empty line comes first because front() and back() must not be called on an empty
      // string.
      EXPECT_TRUE(l.empty() || (l.front() == '{' && l.back() == '}')) << l;
    }
    // A comparison of text, so it also fixes the order of the two names and the absence of spaces
    // between them. The failure has to arrive as a note and not as a plain line of text.
    EXPECT_NE(r.err.find("{\"type\":\"note\",\"message\":\"Error: "), std::string::npos) << r.err;
  }
  // The folder has to go before the next attempt, since it occupies the name that the file needs.
  ASSERT_EQ(dev_->device().files().RemoveDirectory(diary), err::kOk);
  {
    // With the file gone it comes back: the restore's phases, then the verify of what was
    // restored, the last line with every file and step counted.
    const ProcessResult r = Tbackup({"diff", "--apply", "to-device", "--json"});
    // The checker also refuses a last line with files_total 0, so an apply that found nothing to
    // bring back would not pass here.
    EXPECT_EQ(Check(kCheckProgress, r.err, {"restoring", "verifying"}), "") << r.err;
  }

  // A wrong password ends with one line and 12; the document says the same.
  NextMinutes();
  // Gives Safe a set made with the right password, so that the two updates below have something to
  // update and fail over the password alone.
  ASSERT_EQ(Tbackup({"backup", "--project", "Safe", "--password-file", secret}).rc, kExitOk);
  NextMinutes();
  const std::string wrong = WriteFile("wrong.txt", "Open Barley\n");
  // Without --json the error belongs on stderr and stdout stays empty. The checks below hold it to
  // a single line, so neither a usage hint nor a second message may follow.
  ProcessResult r = Tbackup({"backup", "--project", "Safe", "--update", "--password-file", wrong});
  EXPECT_EQ(r.rc, kExitPassword);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  EXPECT_NE(r.err.find("is wrong (ERROR_WRONG_PASSWORD)"), std::string::npos) << r.err;
  r = Tbackup({"backup", "--project", "Safe", "--update", "--json"});  // no password anywhere, no terminal
  EXPECT_EQ(r.rc, kExitPassword);
  EXPECT_EQ(Check(kCheckDocument, r.out, kErrorFields), "");
  // A missing password is reported under the same name as a wrong one, and with the same exit
  // code.
  EXPECT_NE(r.out.find("\"name\":\"ERROR_WRONG_PASSWORD\""), std::string::npos) << r.out;
}

// The first string value of `key` after `after` in a document (backslashes unescaped).
std::string StringField(const std::string& doc, const std::string& key, const std::string& after = "") {
  // This is a search in the text and not a parser: it relies on the compact form "key":"value"
  // without spaces, and finds string values only. A number, true or null after the key does not
  // match.
  const std::string opening = "\"" + key + "\":\"";
  // If `after` does not occur, its find gives npos, and a search that starts at npos finds
  // nothing, so the result is "" and not a match from elsewhere in the document.
  const size_t at = doc.find(opening, after.empty() ? 0 : doc.find(after));
  // The result is "" both for a key that is missing and for an empty value, so callers that need
  // the value assert that it is not empty.
  if (at == std::string::npos) return "";
  std::string value;
  for (size_t i = at + opening.size(); i < doc.size() && doc[i] != '"'; ++i) {
    if (doc[i] == '\\' && i + 1 < doc.size()) ++i;
    value += doc[i];
  }
  return value;
}

// Starts at "sets" so that a "name" standing before the list cannot be taken for that of a set.
std::string FirstSetName(const std::string& sets_json) { return StringField(sets_json, "name", "\"sets\""); }

// Follows one set through its life on the server: on the device only, uploaded, updated under a
// new name, downloaded and deleted. Each step needs the state that the one before it left on both
// sides.
TEST_F(CliConventionsTest, TheFtpMirrorCommandsPrintTheirDocumentsAndRefuseWhatTheViewRefuses) {
  const std::string unavailable = testing::ProftpdServer::UnavailableReason();
  // GTEST_SKIP returns from the function it stands in, so it has to be here in the test body and
  // not in a helper.
  if (!unavailable.empty()) GTEST_SKIP() << "no FTPS server here: " << unavailable;
  std::unique_ptr<testing::ProftpdServer> server;
  // Without this wrapper a failed start would end StartFtpServer alone, and the test would go on
  // with no server.
  ASSERT_NO_FATAL_FAILURE(StartFtpServer(&server));
  ProcessResult r;
  NextMinutes();
  ASSERT_EQ(Tbackup({"backup"}).rc, kExitOk);
  const std::string first = FirstSetName(Tbackup({"sets", "--json"}).out);
  // An empty name would spoil the checks below, since find("") succeeds on every text.
  ASSERT_FALSE(first.empty());

  r = Tbackup({"ftp", "sets", "--json"});
  ASSERT_EQ(r.rc, kExitOk) << r.out << r.err;
  EXPECT_EQ(Check(kCheckDocument, r.out,
                  {"projects[0]", "sets[0].name", "sets[0].project", "sets[0].time", "sets[0].on_device",
                   "sets[0].on_server", "sets[0].path", "sets[0].bytes", "sets[0].state"}),
            "");
  // Nothing has been uploaded yet, so the set is listed from the device's side.
  EXPECT_NE(r.out.find("\"on_server\":false"), std::string::npos) << r.out;
  // An update needs the set on the server.
  r = Tbackup({"ftp", "update", "latest"});
  EXPECT_EQ(r.rc, kExitNotFound);
  EXPECT_NE(r.err.find("is not on the FTP server"), std::string::npos) << r.err;

  // The documents of upload, update, download and delete are all checked against this one list.
  const std::vector<std::string> transfer_fields = {"project", "set", "operation", "update", "local_set",
                                                    "remote_folder", "files", "bytes", "result.code"};
  r = Tbackup({"ftp", "upload", "latest", "--json"});
  ASSERT_EQ(r.rc, kExitOk) << r.out << r.err;
  EXPECT_EQ(Check(kCheckDocument, r.out, transfer_fields), "");
  EXPECT_NE(r.out.find("\"operation\":\"upload\""), std::string::npos) << r.out;
  EXPECT_EQ(Check(kCheckProgress, r.err, {"upload"}), "") << r.err;
  // --all: the sets of every project, each with its project's name.
  ASSERT_EQ(Tbackup({"project", "new", "Other"}).rc, kExitOk);
  NextMinutes();
  // Other needs a set of its own, because the list shows a project's name in the entries of its
  // sets.
  ASSERT_EQ(Tbackup({"backup", "--project", "Other"}).rc, kExitOk);
  r = Tbackup({"ftp", "sets", "--all", "--json"});
  ASSERT_EQ(r.rc, kExitOk) << r.out << r.err;
  EXPECT_NE(r.out.find("\"projects\":[\"Default\",\"Other\"]"), std::string::npos) << r.out;
  // The "time" right after the project ties the match to the entry of a set; a project named
  // elsewhere in the document would not do.
  EXPECT_NE(r.out.find("\"project\":\"Other\",\"time\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"project\":\"Default\",\"time\""), std::string::npos) << r.out;
  // Without --all the list keeps to the current project. That is still Default: creating Other and
  // backing it up did not switch to it.
  EXPECT_EQ(Tbackup({"ftp", "sets", "--json"}).out.find("\"project\":\"Other\""), std::string::npos);

  // The update renames the set: sent into its old copy, which takes the new name.
  NextMinutes();
  ASSERT_EQ(Tbackup({"backup", "--update"}).rc, kExitOk);
  const std::string second = FirstSetName(Tbackup({"sets", "--json"}).out);
  // The checks below look for the new name and for the absence of the old one, which would
  // contradict each other if both were the same. The clock step before the update is what makes
  // them differ.
  ASSERT_NE(second, first);
  // "latest" now has a name that the server does not know, so --into says which copy there is to
  // be updated.
  r = Tbackup({"ftp", "update", "latest", "--into", first, "--json"});
  ASSERT_EQ(r.rc, kExitOk) << r.out << r.err;
  EXPECT_EQ(Check(kCheckDocument, r.out, transfer_fields), "");
  EXPECT_NE(r.out.find("\"into\":\"" + first + "\""), std::string::npos) << r.out;
  r = Tbackup({"ftp", "sets"});
  EXPECT_EQ(r.rc, kExitOk);
  EXPECT_NE(r.out.find(second), std::string::npos) << r.out;
  // The old name must be gone from the list: the copy was renamed, and no second one was made
  // beside it.
  EXPECT_EQ(r.out.find(first), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" OK\n"), std::string::npos) << r.out;

  r = Tbackup({"ftp", "download", second, "--json"});
  ASSERT_EQ(r.rc, kExitOk) << r.out << r.err;
  EXPECT_EQ(Check(kCheckDocument, r.out, transfer_fields), "");
  // The device still has this set, so the download is expected to report itself as an update.
  EXPECT_NE(r.out.find("\"operation\":\"download\",\"update\":true"), std::string::npos) << r.out;

  // Deleting asks; a script has nobody to answer but --yes.
  r = Tbackup({"ftp", "delete", second});
  EXPECT_EQ(r.rc, kExitFailure);
  EXPECT_NE(r.err.find("not confirmed: Delete Backup Set from FTP? (--yes answers Yes)"), std::string::npos) << r.err;
  // That this succeeds also shows that the refused delete above left the set on the server.
  r = Tbackup({"ftp", "delete", second, "--yes", "--json"});
  ASSERT_EQ(r.rc, kExitOk) << r.out << r.err;
  EXPECT_EQ(Check(kCheckDocument, r.out, transfer_fields), "");
  r = Tbackup({"ftp", "delete", second, "--yes", "--json"});
  // The same command a second time finds nothing, so the first one really removed the copy.
  EXPECT_EQ(r.rc, kExitNotFound);
  EXPECT_EQ(Check(kCheckDocument, r.out, kErrorFields), "");
  // The password never shows, not even in the session log.
  const std::string folder = StringField(Tbackup({"project", "show", "--json"}).out, "folder");
  ASSERT_FALSE(folder.empty());
  const std::string ftplog = Tbackup({"ftp", "log", folder}).out;
  // Finding the masked password first gives the next check its meaning: an empty log would not
  // contain the password either.
  EXPECT_NE(ftplog.find("****"), std::string::npos) << ftplog;
  EXPECT_EQ(ftplog.find(testing::ProftpdServer::kPassword), std::string::npos);
}

// Interrupts a real upload halfway, then looks at what is left from two sides: through tbackup's
// own commands and in the server's folder on the host.
TEST_F(CliConventionsTest, CtrlCStopsAnFtpUploadAndLeavesTheMarkOfAnIncompleteCopy) {
  const std::string unavailable = testing::ProftpdServer::UnavailableReason();
  if (!unavailable.empty()) GTEST_SKIP() << "no FTPS server here: " << unavailable;
  std::unique_ptr<testing::ProftpdServer> server;
  ASSERT_NO_FATAL_FAILURE(StartFtpServer(&server));
  // A large file of its own after the clusters keeps the upload going for a while.
  std::mt19937 gen(7);
  // 24 << 20 is 25,165,824 bytes. Random bytes hardly compress, so about that much really has to
  // be sent, and the fixed seed makes the content the same in every run.
  std::string noise(24 << 20, '\0');
  for (char& c : noise) c = static_cast<char>(gen());
  dev_->WriteFile(u"\\My Documents\\Video.bin", noise);
  NextMinutes();
  ASSERT_EQ(Tbackup({"backup"}).rc, kExitOk);
  const std::string set = FirstSetName(Tbackup({"sets", "--json"}).out);

  // Ctrl-C once the first file is on its way.
  const RunningTbackup upload = StartTbackupProcess({"--device", dev_->root(), "ftp", "upload", "latest", "--json"});
  // Must hold before the kill below: a pid of 0 would send the signal to the test's own process
  // group, and -1 to every process it may signal.
  ASSERT_GT(upload.pid, 0);
  bool under_way = false;
  // Up to 6000 rounds of 10 ms, about a minute at least, before giving up. The loop ends as soon
  // as the line is there, so the signal comes while most of the large file should still be
  // waiting.
  for (int i = 0; i < 6000 && !under_way; ++i) {
    // The text ends in the opening quote of the item's value, so a progress line whose item is
    // null does not count as a file on its way.
    under_way = ReadHostFile(upload.err_path()).find("\"type\":\"progress\",\"operation\":\"upload\",\"phase\":\"upload\",\"item\":\"") != std::string::npos;
    if (!under_way) usleep(10000);
  }
  // EXPECT and not ASSERT: even when no progress was seen, the process must still get its signal
  // and be waited for, or it would outlive the test.
  EXPECT_TRUE(under_way);
  kill(upload.pid, SIGINT);
  const ProcessResult r = WaitTbackupProcess(upload);
  // The code is 130, which by the usual convention is 128 plus the number of SIGINT, 2. The
  // program has to catch the signal and finish its error document instead of just dying from it.
  EXPECT_EQ(r.rc, kExitInterrupted) << r.out << r.err;
  EXPECT_EQ(Check(kCheckDocument, r.out, kErrorFields), "") << r.out;
  // The server holds the set only under the mark of an incomplete copy, which the list
  // shows and an update refuses.
  const ProcessResult listed = Tbackup({"ftp", "sets", "--json"});
  ASSERT_EQ(listed.rc, kExitOk) << listed.out << listed.err;
  // An incomplete copy still counts as being on the server, so the user can see it and deal with
  // it.
  EXPECT_NE(listed.out.find("\"on_server\":true"), std::string::npos) << listed.out;
  const ProcessResult update = Tbackup({"ftp", "update", "latest"});
  EXPECT_NE(update.rc, kExitOk);
  EXPECT_NE(update.err.find("on the FTP server is incomplete (its upload never finished)"), std::string::npos) << update.err;
  std::string names;
  // Looks at the server's files directly, without trusting tbackup's list. Each folder name is
  // followed by a newline, so the searches below can match whole names.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(server->home())) {
    if (entry.is_directory()) names += entry.path().filename().string() + "\n";
  }
  EXPECT_NE(names.find("~" + set + "\n"), std::string::npos) << names;
  // The newline in front keeps the marked folder from matching: "Default\n~A\n" contains "~A\n"
  // but not "\nA\n". The set must not appear under its final name before its upload is complete.
  EXPECT_EQ(names.find("\n" + set + "\n"), std::string::npos) << names;
}

// Compares the plain messages, without --json, as a user at a terminal reads them.
TEST_F(CliConventionsTest, ErrorsNameTheArgumentAndSayHowToGetHelp) {
  // text is the whole of stderr and not a part of it. Wrong usage ends with the "Try" line for the
  // command or subcommand concerned, while a project that does not exist gets a hint to the
  // command that lists them.
  const struct {
    std::vector<std::string> args;
    int rc;
    const char* text;
  } cases[] = {
      {{"backup", "--bogus"}, kExitUsage, "tbackup backup: unknown option '--bogus'\nTry 'tbackup backup --help'.\n"},
      {{"sets", "rm"}, kExitUsage, "tbackup sets rm: missing argument: tbackup sets rm SET [--project PROJECT] [--force]\n"
                                   "Try 'tbackup sets rm --help'.\n"},
      {{"project", "frobnicate"}, kExitUsage, "tbackup project: unknown subcommand 'frobnicate'\n"
                                              "Try 'tbackup project --help'.\n"},
      {{"sets", "--project", "Nope"}, kExitNotFound,
       "tbackup: --project Nope: there is no such project (ERROR_FILE_NOT_FOUND); 'tbackup projects' lists them\n"},
      {{"sets", "prune", "--keep", "many"}, kExitUsage, "tbackup sets prune: --keep many: a number from 1 to 9999 is needed\n"
                                                        "Try 'tbackup sets prune --help'.\n"},
  };
  for (const auto& c : cases) {
    const ProcessResult r = Tbackup(c.args);
    EXPECT_EQ(r.rc, c.rc) << c.args[0];
    EXPECT_EQ(r.err, c.text);
    EXPECT_EQ(r.out, "");
  }
  // The help lists the commands and the exit codes; both programs tell their version.
  const ProcessResult help = Tbackup({"--help"});
  EXPECT_EQ(help.rc, kExitOk);
  EXPECT_NE(help.out.find("Exit codes: 0 success, 1 failure, 2 wrong usage, 3 some items failed, 10 no such device,\n"
                          "project, card or set, 12 wrong or missing password, 130 interrupted"),
            std::string::npos)
      << help.out;
  // The two spaces before and the padding after match the command's line in the list, not the word
  // "backup" in a sentence.
  EXPECT_NE(help.out.find("  backup     "), std::string::npos);
  // rfind with position 0 can match at the start alone, so it tests for a prefix. The version that
  // follows is left open, and the test need not change with it.
  EXPECT_EQ(Tbackup({"--version"}).out.rfind("tbackup (Talvo Backup) ", 0), 0u);
  std::string device_version;
  EXPECT_EQ(testing::RunTool({TALVO_BIN_DIR "/talvo-device", "--version"}, &device_version), 0);
  EXPECT_EQ(device_version.rfind("talvo-device (Talvo Backup) ", 0), 0u) << device_version;
}

// Reads README.md in one pass: the first code block, then the commands under "First steps", which
// are run. Changing those parts of the README can therefore break this test.
TEST_F(CliConventionsTest, TheFirstStepsOfTheReadmeWorkAsWritten) {
  std::ifstream in(TALVO_SOURCE_DIR "/README.md");
  std::string line;
  // The README opens with the main job and the tests, nothing else.
  while (std::getline(in, line) && line.rfind("```", 0) != 0) {
  }
  // Collects the first word of each line in the block, so the explanation after a command is free
  // to change. A line without a space is taken whole, and an empty line would add "" and fail the
  // comparison.
  std::vector<std::string> opening;
  while (std::getline(in, line) && line.rfind("```", 0) != 0) opening.push_back(line.substr(0, line.find(' ')));
  EXPECT_EQ(opening, (std::vector<std::string>{"./scripts/backup", "./scripts/test"}));
  for (const std::string& script : opening) {
    EXPECT_EQ(access((TALVO_SOURCE_DIR "/" + script).c_str(), X_OK), 0) << script;
  }
  // Reading goes on from the end of the first block. The loop stops at the heading or at the end
  // of the file, and the state of the stream checked below tells which it was.
  while (std::getline(in, line) && line != "## First steps") {
  }
  ASSERT_TRUE(in) << "README.md has no first steps";
  // The README's commands name no device, so the child processes get it from the environment.
  setenv("TALVO_DEVICE", dev_->root().c_str(), 1);
  // The build's folder comes first, so that "tbackup" means the program just built and not one
  // installed on the machine.
  const std::string path = std::string(TALVO_BIN_DIR) + ":" + std::getenv("PATH");
  int commands = 0;
  // Ends at the next heading of the same level. A "### " line does not match, since its third
  // character is not a space, so subsections still belong to the first steps.
  while (std::getline(in, line) && line.rfind("## ", 0) != 0) {
    // Just the lines that begin with the command are run; prose, code fences and other commands
    // are passed over.
    if (line.rfind("tbackup ", 0) != 0) continue;
    NextMinutes();
    std::string out;
    // The line goes through a shell, so quotes and backslashes mean what they mean to a reader who
    // types it. With stdin from /dev/null a command that asks something cannot wait for an answer.
    // Each command meets what the earlier ones left on the device.
    EXPECT_EQ(testing::RunTool({"env", "PATH=" + path, "sh", "-c", line + " </dev/null"}, &out), 0) << line << "\n" << out;
    ++commands;
  }
  // The variable belongs to the whole test process, so it must not stay set for tests that run
  // after this one.
  unsetenv("TALVO_DEVICE");
  // Without a minimum the test would also pass if the section were empty or its commands were
  // written in another form.
  EXPECT_GE(commands, 5);
}

}  // namespace
}  // namespace talvo::cli
