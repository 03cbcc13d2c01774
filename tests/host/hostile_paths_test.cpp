// The host against what another user of a folder may plant and against
// interruption: links at the working names, devices and FIFOs as inputs and
// outputs, the file-size limit, signals half-way through a call, and the
// mode of an output that is replaced. Every scenario runs the real host with
// a TMPDIR of its own, bounded in time, and checks the exit status, the
// message, that the inputs are unchanged, that the folder holds what it
// should and nothing half-written, and that TMPDIR is empty afterwards.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <atomic>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/convert/midi/midi_test_util.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using Names = std::set<std::string>;

// Far above what any scenario takes; a host that hangs is killed here.
constexpr auto kDeadline = std::chrono::seconds(30);

struct S_Outcome {
  int code = -1;  // the exit status, or 128 + the signal that ended the host
  std::string text;
  bool hung = false;
};

uint64_t Hash(const Bytes& bytes) {
  uint64_t h = 1469598103934665603ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

Names List(const std::string& folder) {
  Names names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Every regular file below the folder with at least this many bytes.
bool HoldsFileOf(const std::string& folder, uintmax_t bytes) {
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    std::error_code sizeError;
    if (it->is_regular_file(sizeError) && it->file_size(sizeError) >= bytes) return true;
  }
  return false;
}

// Polls until the condition holds (true) or the deadline passes (false).
bool WaitFor(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + kDeadline;
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return false;
}

// One scenario's folder, its TMPDIR and the host's command line.
class C_Stage {
 public:
  std::string Path(const std::string& name) const { return m_dir.file(name); }
  const std::string& Folder() const { return m_dir.path(); }
  const std::string& Tmp() const { return m_tmp.path(); }

  // A file the call must leave as it was.
  std::string Input(const std::string& name, const Bytes& bytes) {
    EXPECT_TRUE(tn_test::WriteFileBytes(Path(name), bytes));
    return Keep(name);
  }
  std::string Keep(const std::string& name) {
    m_inputs.push_back(Path(name));
    return Path(name);
  }
  std::string Wav(const std::string& name, double seconds, int rate = 8000) {
    EXPECT_TRUE(tn_test::WriteWav16(Path(name), tn_test::Sine(440, rate, static_cast<size_t>(seconds * rate)), 1, rate));
    return Keep(name);
  }
  std::string Mp3(const std::string& name) {
    return Input(name, tn_test::ReadFileBytes(tn_test::SourceDir() + "/tests/decoders/mp3/data/is_mpeg1_long.mp3"));
  }
  // A file of someone else's that a planted link points at.
  std::string Victim() { return Input("victim.txt", {'m', 'i', 'n', 'e', '\n'}); }
  void Link(const std::string& name, const std::string& target) const {
    ASSERT_EQ(symlink(target.c_str(), Path(name).c_str()), 0) << name;
  }
  // The null device. As root, a node of its own, so that a host that
  // replaced devices would never take the system's /dev/null with it.
  std::string NullDevice() const {
    const std::string node = m_devices.file("null");
    if (geteuid() == 0 && mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return node;
    return "/dev/null";
  }
  std::string Fifo(const std::string& name) const {
    EXPECT_EQ(mkfifo(Path(name).c_str(), 0600), 0) << name;
    return Path(name);
  }

  std::map<std::string, uint64_t> InputHashes() const {
    std::map<std::string, uint64_t> hashes;
    for (const std::string& p : m_inputs) hashes[p] = Hash(tn_test::ReadFileBytes(p));
    return hashes;
  }

  std::vector<std::string> args;
  std::string cwd;  // where the host runs, when not here
  rlim_t fileSizeLimit = 0;
  // Called with the host's process id before it starts, and while it runs.
  std::function<void(pid_t)> beforeStart, whileRunning;

 private:
  tn_test::TempDir m_dir, m_tmp, m_devices;
  std::vector<std::string> m_inputs;
};

S_Outcome RunHost(const C_Stage& stage) {
  const std::string exe = tn_test::OutDir() + "/tonalis";
  std::vector<std::string> args = {exe};
  args.insert(args.end(), stage.args.begin(), stage.args.end());
  std::vector<std::string> env = {"TMPDIR=" + stage.Tmp()};
  for (char** e = environ; *e; ++e) {
    if (std::string(*e).rfind("TMPDIR=", 0) != 0) env.push_back(*e);
  }
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  for (auto& e : env) envp.push_back(e.data());
  argv.push_back(nullptr);
  envp.push_back(nullptr);
  tn_test::TempDir logs;
  const std::string logPath = logs.file("out.txt");
  const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  int gate[2];
  if (log < 0 || pipe2(gate, O_CLOEXEC) != 0) return {};
  const rlim_t limit = stage.fileSizeLimit;
  const pid_t pid = fork();
  if (pid == 0) {
    // The host starts only once the scenario has seen its process id.
    char go;
    if (read(gate[0], &go, 1) != 1) _exit(126);
    if (!stage.cwd.empty() && chdir(stage.cwd.c_str()) != 0) _exit(126);
    dup2(log, 1);
    dup2(log, 2);
    if (limit) {
      const rlimit r{limit, limit};
      setrlimit(RLIMIT_FSIZE, &r);
    }
    execve(exe.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  close(gate[0]);
  close(log);
  S_Outcome outcome;
  if (pid < 0) return outcome;
  if (stage.beforeStart) stage.beforeStart(pid);
  EXPECT_EQ(write(gate[1], "x", 1), 1);
  close(gate[1]);
  if (stage.whileRunning) stage.whileRunning(pid);
  int status = 0;
  if (!WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; })) {
    outcome.hung = true;
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  outcome.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.text = tn_test::ReadFileText(logPath);
  return outcome;
}

// While the host runs: as soon as the condition holds, the signal.
std::function<void(pid_t)> SignalWhen(int sig, std::function<bool()> condition) {
  return [sig, condition](pid_t pid) {
    ASSERT_TRUE(WaitFor(condition)) << "the call never got there";
    kill(pid, sig);
  };
}

// A FIFO that some process holds open for writing, so that an ordinary
// open for reading would go through and then wait for data for ever.
class C_FifoWriter {
 public:
  explicit C_FifoWriter(const std::string& path) : m_fd(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {}
  ~C_FifoWriter() {
    if (m_fd >= 0) close(m_fd);
  }

 private:
  int m_fd;
};

Bytes SongWithCall() {
  using midi_test::Cat;
  const Bytes melody = {0x00, 0x90, 60, 100, 0x60, 0x80, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
  const Bytes calls = {0x30, 0x99, 96, 100, 0x18, 0x89, 96, 0, 0x00, 0xFF, 0x2F, 0x00};
  return midi_test::File(1, {melody, calls});
}

struct S_Scenario {
  const char* name;
  const char* tool;  // a reference tool the scenario needs, or null
  // Makes the inputs and sets the command line.
  std::function<void(C_Stage&)> prepare;
  int code;
  const char* message;
  std::optional<Names> left;  // the folder afterwards, where it is known up front
  std::function<void(const C_Stage&, const S_Outcome&)> check;
};

const S_Scenario kScenarios[] = {
    {"LinkAtTheHeaderWorkingName", nullptr,
     [](C_Stage& s) {
       s.Wav("in.wav", 0.2);
       s.Link("out.bin.h.part", s.Victim());
       s.args = {"wav-to-apm", s.Path("in.wav"), s.Path("out.apm"), s.Path("out.bin")};
     },
     0, "wrote ", Names{"in.wav", "victim.txt", "out.bin.h.part", "out.apm", "out.bin", "out.bin.h"},
     [](const C_Stage& s, const S_Outcome&) {
       EXPECT_EQ(tn_test::ReadFileText(s.Path("out.bin.h")).rfind("const unsigned char g_abyout_bin[] = \r\n", 0), 0u);
     }},
    {"HeaderThatCannotBeWritten", nullptr,
     [](C_Stage& s) {
       s.Wav("in.wav", 0.2);
       // The previous binary stays as it was when its new header fails.
       s.Input("out.bin", {'o', 'l', 'd'});
       ASSERT_EQ(mkdir(s.Path("out.bin.h").c_str(), 0700), 0);
       s.args = {"wav-to-apm", s.Path("in.wav"), s.Path("out.apm"), s.Path("out.bin")};
     },
     2, "out.bin.h: is a folder; name a file to write", Names{"in.wav", "out.bin", "out.bin.h"}, nullptr},
    {"LinksAtTheWmaWorkingNames", "ffmpeg",
     [](C_Stage& s) {
       s.Wav("in.wav", 0.5, 22050);
       ASSERT_EQ(tn_test::Run("ffmpeg -loglevel error -y -i " + tn_test::Quote(s.Path("in.wav")) +
                              " -c:a wmav2 -b:a 64k " + tn_test::Quote(s.Path("in.wma"))),
                 0);
       s.Keep("in.wma");
       const std::string victim = s.Victim();
       // The names the writer took before: the process id and a count.
       s.beforeStart = [&s, victim](pid_t pid) {
         for (pid_t p = pid; p < pid + 8; ++p) {
           for (int n = 0; n < 2; ++n) s.Link("out.wav.part" + std::to_string(p) + "_" + std::to_string(n), victim);
         }
       };
       s.args = {"wma-to-wav", s.Path("in.wma"), s.Path("out.wav")};
     },
     0, "wrote ", std::nullopt,
     [](const C_Stage& s, const S_Outcome&) {
       const Names left = List(s.Folder());
       EXPECT_EQ(left.size(), 4u + 16u);
       for (const std::string& n : left) {
         if (n.rfind("out.wav.part", 0) == 0) {
           EXPECT_TRUE(fs::is_symlink(s.Path(n))) << n;
         }
       }
       EXPECT_EQ(tn_test::ReadFileText(s.Path("out.wav")).substr(0, 4), "RIFF");
     }},
    {"LinksAtTheMelodyWorkingNames", nullptr,
     [](C_Stage& s) {
       s.Input("song.mid", SongWithCall());
       s.Wav("song_1.wav", 0.15);
       const std::string victim = s.Victim();
       for (const char* name : {"song_out_tmp.mid", "song.imf", "song_1.wav.tmp", "song_1.bin"}) s.Link(name, victim);
       s.args = {"mid-to-xmf", s.Path("song.mid"), s.Path("song.xmf")};
     },
     0, "wrote ",
     Names{"song.mid", "song_1.wav", "victim.txt", "song_out_tmp.mid", "song.imf", "song_1.wav.tmp", "song_1.bin",
      "song.xmf", "song.h"},
     [](const C_Stage& s, const S_Outcome&) {
       for (const char* name : {"song_out_tmp.mid", "song.imf", "song_1.wav.tmp", "song_1.bin"})
         EXPECT_TRUE(fs::is_symlink(s.Path(name))) << name;
     }},
    {"OutputThatIsALink", nullptr,
     [](C_Stage& s) {
       s.Mp3("in.mp3");
       s.Link("out.wav", s.Victim());
       s.args = {"mp3-to-wav", s.Path("in.mp3"), s.Path("out.wav")};
     },
     0, "wrote ", Names{"in.mp3", "victim.txt", "out.wav"},
     [](const C_Stage& s, const S_Outcome&) { EXPECT_FALSE(fs::is_symlink(s.Path("out.wav"))); }},
    {"FormatConverterOutputThatIsALink", nullptr,
     [](C_Stage& s) {
       // The format converter writes by name: a link at its output is never followed.
       s.Input("song.mid", SongWithCall());
       const std::string host = tn_test::Quote(tn_test::OutDir() + "/tonalis");
       ASSERT_EQ(tn_test::Run(host + " mid-to-xmf " + tn_test::Quote(s.Path("song.mid")) + " " +
                              tn_test::Quote(s.Path("song.xmf")) + " >/dev/null 2>&1"),
                 0);
       s.Keep("song.xmf");
       s.Keep("song.h");
       s.Link("out.mid", s.Victim());
       s.args = {"xmf-to-mid", s.Path("song.xmf"), s.Path("out.mid")};
     },
     0, "wrote ", Names{"song.mid", "song.xmf", "song.h", "victim.txt", "out.mid"},
     [](const C_Stage& s, const S_Outcome&) {
       EXPECT_FALSE(fs::is_symlink(s.Path("out.mid")));
       EXPECT_EQ(tn_test::ReadFileText(s.Path("out.mid")).substr(0, 4), "MThd");
     }},
    {"DeviceOutputWrittenInto", nullptr,
     [](C_Stage& s) {
       s.Mp3("in.mp3");
       s.args = {"mp3-to-wav", s.Path("in.mp3"), s.NullDevice()};
     },
     0, "wrote ", Names{"in.mp3"},
     [](const C_Stage& s, const S_Outcome&) {
       struct stat st {};
       ASSERT_EQ(stat(s.args.back().c_str(), &st), 0);
       EXPECT_TRUE(S_ISCHR(st.st_mode));
     }},
    {"DeviceBinaryRefused", nullptr,
     [](C_Stage& s) {
       s.Wav("in.wav", 0.2);
       s.args = {"wav-to-apm", s.Path("in.wav"), s.Path("out.apm"), s.NullDevice()};
     },
     2, "null is a character device, not a regular file: the array header of the chip binary is written beside it",
     Names{"in.wav"}, nullptr},
    {"FifoOutputWithAReader", nullptr,
     [](C_Stage& s) {
       s.Mp3("in.mp3");
       s.Fifo("out.wav");
       s.args = {"mp3-to-wav", s.Path("in.mp3"), s.Path("out.wav")};
     },
     0, "wrote ", Names{"in.mp3", "out.wav"},
     [](const C_Stage& s, const S_Outcome&) { EXPECT_TRUE(fs::is_fifo(s.Path("out.wav"))); }},
    {"FifoOutputWithoutAReader", nullptr,
     [](C_Stage& s) {
       s.Mp3("in.mp3");
       s.Fifo("out.wav");
       s.args = {"mp3-to-wav", s.Path("in.mp3"), s.Path("out.wav")};
     },
     2, "out.wav: no process reads this FIFO", Names{"in.mp3", "out.wav"}, nullptr},
    {"FifoInputToMp3", nullptr,
     [](C_Stage& s) {
       s.Fifo("in.mp3");
       s.args = {"mp3-to-wav", s.Path("in.mp3"), s.Path("out.wav")};
     },
     2, "in.mp3: is a FIFO, not a regular file", Names{"in.mp3"}, nullptr},
    {"FifoInputToWav", nullptr,
     [](C_Stage& s) {
       s.Fifo("in.wav");
       s.args = {"wav-resample", s.Path("in.wav"), s.Path("out.wav"), "16000"};
     },
     2, "in.wav: is a FIFO, not a regular file", Names{"in.wav"}, nullptr},
    {"FifoInputToWma", nullptr,
     [](C_Stage& s) {
       s.Fifo("in.wma");
       s.args = {"wma-to-wav", s.Path("in.wma"), s.Path("out.wav")};
     },
     2, "in.wma: is a FIFO, not a regular file", Names{"in.wma"}, nullptr},
    {"FifoResourceToConverter", nullptr,
     [](C_Stage& s) {
       s.Fifo("in.apm");
       s.args = {"resource-to-binary", s.Path("in.apm"), s.Path("out.bin")};
     },
     2, "in.apm is a FIFO, not a regular file", Names{"in.apm"}, nullptr},
    {"DevZeroInputToMp3", nullptr,
     [](C_Stage& s) { s.args = {"mp3-to-wav", "/dev/zero", s.Path("out.wav")}; },
     2, "/dev/zero: is a character device, not a regular file", Names{}, nullptr},
    {"DevZeroInputToWav", nullptr,
     [](C_Stage& s) { s.args = {"wav-to-apm", "/dev/zero", s.Path("out.apm"), s.Path("out.bin")}; },
     2, "/dev/zero: is a character device, not a regular file", Names{}, nullptr},
    {"FileSizeLimit", nullptr,
     [](C_Stage& s) {
       s.Mp3("in.mp3");
       s.fileSizeLimit = 16 << 10;
       s.args = {"mp3-to-wav", s.Path("in.mp3"), s.Path("out.wav")};
     },
     2, "error: mp3-to-wav failed", Names{"in.mp3"}, nullptr},
    {"FileSizeLimitOnTheWorkingWav", nullptr,
     [](C_Stage& s) {
       s.Wav("in.wav", 2.0);
       s.fileSizeLimit = 64 << 10;
       s.args = {"wav-to-apm-with-resample", s.Path("in.wav"), s.Path("out.apm"), s.Path("out.bin"), "48000"};
     },
     2, "error: wav-to-apm-with-resample failed", Names{"in.wav"}, nullptr},
    {"TermWhileTheWorkingWavIsWritten", nullptr,
     [](C_Stage& s) {
       s.Wav("long.wav", 600);
       const std::string tmp = s.Tmp();
       s.whileRunning = SignalWhen(SIGTERM, [tmp] { return HoldsFileOf(tmp, 1 << 20); });
       s.args = {"wav-to-apm-with-resample", s.Path("long.wav"), s.Path("out.apm"), s.Path("out.bin"), "48000"};
     },
     128 + SIGTERM, "error: stopped by Terminated", Names{"long.wav"}, nullptr},
    {"IntWhileTheResourceIsWritten", nullptr,
     [](C_Stage& s) {
       s.Wav("long.wav", 600);
       const std::string folder = s.Folder();
       s.whileRunning = SignalWhen(SIGINT, [folder] { return List(folder).size() > 1; });
       s.args = {"wav-to-apm-with-resample", s.Path("long.wav"), s.Path("out.apm"), s.Path("out.bin"), "48000"};
     },
     128 + SIGINT, "error: stopped by Interrupt", Names{"long.wav"}, nullptr},
    {"IntWithPathsAfterTheEndOfOptions", nullptr,
     [](C_Stage& s) {
       s.Wav("-long.wav", 600);
       const std::string folder = s.Folder();
       s.cwd = folder;
       s.whileRunning = SignalWhen(SIGINT, [folder] { return List(folder).size() > 1; });
       s.args = {"wav-to-apm-with-resample", "--", "-long.wav", "-out.apm", "-out.bin", "48000"};
     },
     128 + SIGINT, "error: stopped by Interrupt", Names{"-long.wav"}, nullptr},
    {"IntAfterTheOutputFolderWasSwapped", nullptr,
     [](C_Stage& s) {
       s.Wav("long.wav", 600);
       ASSERT_EQ(mkdir(s.Path("a").c_str(), 0700), 0);
       ASSERT_EQ(mkdir(s.Path("b").c_str(), 0700), 0);
       s.Link("out", "a");
       const std::string folder = s.Folder();
       // Once the call writes in a, the path leads to b, where a file of the
       // user's own has come since the call began.
       s.whileRunning = SignalWhen(SIGINT, [folder] {
         if (List(folder + "/a").empty()) return false;
         tn_test::WriteFileBytes(folder + "/b/out_notes.txt", {'m', 'i', 'n', 'e', '\n'});
         return symlink("b", (folder + "/next").c_str()) == 0 &&
                rename((folder + "/next").c_str(), (folder + "/out").c_str()) == 0;
       });
       s.args = {"wav-to-apm-with-resample", s.Path("long.wav"), s.Path("out/out.apm"), s.Path("out/out.bin"),
                 "48000"};
     },
     128 + SIGINT, "error: stopped by Interrupt", Names{"long.wav", "a", "b", "out"},
     [](const C_Stage& s, const S_Outcome&) {
       EXPECT_EQ(List(s.Path("a")), Names{});
       EXPECT_EQ(List(s.Path("b")), Names{"out_notes.txt"});
     }},
    {"ReplacedOutputKeepsItsMode", nullptr,
     [](C_Stage& s) {
       s.Mp3("in.mp3");
       ASSERT_TRUE(tn_test::WriteFileBytes(s.Path("out.wav"), {'o', 'l', 'd'}));
       ASSERT_EQ(chmod(s.Path("out.wav").c_str(), 0600), 0);
       // Where the test may give the file away, its owner must stay too.
       if (geteuid() == 0) {
         ASSERT_EQ(chown(s.Path("out.wav").c_str(), 65534, 65534), 0);
       }
       s.args = {"mp3-to-wav", s.Path("in.mp3"), s.Path("out.wav")};
     },
     0, "wrote ", Names{"in.mp3", "out.wav"},
     [](const C_Stage& s, const S_Outcome&) {
       struct stat st {};
       ASSERT_EQ(stat(s.Path("out.wav").c_str(), &st), 0);
       EXPECT_EQ(st.st_mode & 07777, 0600u);
       if (geteuid() == 0) {
         EXPECT_EQ(st.st_uid, 65534u);
         EXPECT_EQ(st.st_gid, 65534u);
       }
       EXPECT_EQ(tn_test::ReadFileText(s.Path("out.wav")).substr(0, 4), "RIFF");
     }},
};

void PrintTo(const S_Scenario& s, std::ostream* os) { *os << s.name; }

class HostileHost : public testing::TestWithParam<S_Scenario> {};

TEST_P(HostileHost, LeavesNothingHalfDone) {
  const S_Scenario& c = GetParam();
  if (c.tool && !tn_test::HaveTool(c.tool)) GTEST_SKIP() << c.tool << " missing";
  C_Stage stage;
  c.prepare(stage);
  if (HasFatalFailure()) return;
  const auto before = stage.InputHashes();

  // The FIFO scenarios: this test holds an input open for writing, so an
  // ordinary open would not fail; and it reads an output it is asked to.
  std::vector<std::unique_ptr<C_FifoWriter>> writers;
  for (const std::string& name : List(stage.Folder())) {
    if (name.rfind("in.", 0) == 0 && fs::is_fifo(stage.Path(name)))
      writers.push_back(std::make_unique<C_FifoWriter>(stage.Path(name)));
  }
  const bool drain = std::string(c.name) == "FifoOutputWithAReader";
  std::string drained;
  std::atomic<bool> done{false};
  std::thread reader;
  int readEnd = -1;
  if (drain) {
    // Both ends held here, so the host finds a reader whenever it opens.
    readEnd = open(stage.Path("out.wav").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(readEnd, 0);
    reader = std::thread([&] {
      char buffer[1 << 16];
      for (;;) {
        pollfd p{readEnd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
          const ssize_t n = ::read(readEnd, buffer, sizeof buffer);
          if (n > 0) drained.append(buffer, static_cast<size_t>(n));
        } else if (done) {
          break;
        }
      }
    });
  }
  const S_Outcome outcome = RunHost(stage);
  done = true;
  if (reader.joinable()) reader.join();
  if (readEnd >= 0) close(readEnd);

  EXPECT_FALSE(outcome.hung);
  EXPECT_EQ(outcome.code, c.code) << outcome.text;
  EXPECT_NE(outcome.text.find(c.message), std::string::npos) << outcome.text;
  EXPECT_EQ(stage.InputHashes(), before);
  if (c.left) {
    EXPECT_EQ(List(stage.Folder()), *c.left);
  }
  EXPECT_TRUE(List(stage.Tmp()).empty());
  if (c.check) c.check(stage, outcome);

  if (drain) {
    // What went into the FIFO is what a regular file receives.
    C_Stage plain;
    plain.args = {"mp3-to-wav", stage.Path("in.mp3"), plain.Path("out.wav")};
    ASSERT_EQ(RunHost(plain).code, 0);
    EXPECT_EQ(drained, tn_test::ReadFileText(plain.Path("out.wav")));
  }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, HostileHost, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<S_Scenario>& info) { return std::string(info.param.name); });

}  // namespace
