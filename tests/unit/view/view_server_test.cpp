// The live view's server in this process: a page's command asks a question, the pages get it on
// their event streams, one answers, and the command goes on with that answer.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "console.h"
#include "engine_fixture.h"
#include "host/mdb.h"
#include "tclbinding.h"
#include "view.h"
#include "watbase/watcmdbase.h"

namespace {

std::atomic<int> g_answer{0};

// Stands in for the editor's create_mode (its configuration id) and asks before it does anything.
class AskingCommand : public WatcmdBase {
 public:
  WatcmdBase* WatClone() override { return new AskingCommand(); }
  int GetAutoRecordCommandID() override { return 20; }
  bool CanUndo() override { return false; }
  AcmdEnum::Result execDo() override {
    g_answer = MdbQuery(nullptr, MdbArgSetInit(0), nullptr, "watbase", "VIEW_TEST_GO_ON", MdbSevQuestion,
                        MdbStyleYesNo, "Go on with the test?", MdbNumberBase + 902, MdbNO, 0, 0, 0, nullptr);
    return AcmdEnum::eSuccess;
  }
};

// A connection to the view; HTTP by hand, so that the test shares no build flags with the server.
class Connection {
 public:
  explicit Connection(int port) : m_fd(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{20, 0};
    setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    m_connected = connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Connection() { close(m_fd); }

  bool Send(const std::string& method, const std::string& path, const std::string& token, const std::string& body) {
    std::string request = method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                          "X-Voltaris-Token: " + token + "\r\nContent-Type: application/json\r\nContent-Length: " +
                          std::to_string(body.size()) + "\r\n\r\n" + body;
    return m_connected && write(m_fd, request.data(), request.size()) == static_cast<ssize_t>(request.size());
  }
  // Reads until the text matches (or the peer closes, or 20 s pass); answers what came so far.
  std::string ReadUntil(std::string_view wanted) {
    return ReadUntilTrue([&](const std::string& got) { return got.find(wanted) != std::string::npos; });
  }
  template <typename Done>
  std::string ReadUntilTrue(Done done) {
    char buffer[4096];
    while (!done(m_received)) {
      const ssize_t got = read(m_fd, buffer, sizeof buffer);
      if (got <= 0) break;
      m_received.append(buffer, static_cast<std::size_t>(got));
    }
    return m_received;
  }

 private:
  int m_fd;
  bool m_connected = false;
  std::string m_received;
};

class ViewServerTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    if (!VoltarisViewAvailable()) GTEST_SKIP() << "built without cpp-httplib";
    VoltarisConsoleInstall(true);
    AcmdCommandRegistry& registry = AcmdManager::GetInstance().GetCommandRegistry();
    m_createMode = registry.FindCommand("create_mode");
    ASSERT_NE(m_createMode, nullptr);
    registry.RemoveCommand(m_createMode);
    registry.AddCommand(&m_asking);
    m_shell = std::make_unique<VoltarisShell>(app);
    m_shell->RegisterCommands();
    std::string url, error;
    ASSERT_TRUE(VoltarisViewStart(*m_shell, 0, url, error)) << error;
    const std::size_t token = url.find("/?token=");
    const std::size_t colon = url.rfind(':', token);
    ASSERT_TRUE(token != std::string::npos && colon != std::string::npos) << url;
    m_port = std::stoi(url.substr(colon + 1, token - colon - 1));
    m_token = url.substr(token + 8);
  }
  void TearDown() override {
    VoltarisViewStop();
    m_shell.reset();
    AcmdCommandRegistry& registry = AcmdManager::GetInstance().GetCommandRegistry();
    registry.RemoveCommand(&m_asking);
    if (m_createMode != nullptr) registry.AddCommand(m_createMode);
    VoltarisConsoleUninstall();
    MdbSetAsker(nullptr);
    EngineFixture::TearDown();
  }

  // This thread runs the commands: it serves the view until `done`.
  void ServeUntil(const std::atomic<bool>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      Tcl_DoOneEvent(TCL_ALL_EVENTS | TCL_DONT_WAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }

  std::string RunCommand20(std::atomic<bool>& done) {
    Connection command(m_port);
    EXPECT_TRUE(command.Send("POST", "/api/command", m_token, R"({"command":20,"args":[]})"));
    std::string reply = command.ReadUntilTrue([](const std::string& got) { return got.ends_with("]}"); });
    done = true;
    return reply;
  }

  AskingCommand m_asking;
  AcmdBase* m_createMode = nullptr;
  std::unique_ptr<VoltarisShell> m_shell;
  int m_port = 0;
  std::string m_token;
};

TEST_F(ViewServerTest, AQuestionOfThePagesCommandIsAnsweredInAPage) {
  Connection first(m_port), second(m_port);
  ASSERT_TRUE(first.Send("GET", "/api/events", m_token, ""));
  ASSERT_TRUE(second.Send("GET", "/api/events", m_token, ""));
  first.ReadUntil("event: hello");
  second.ReadUntil("event: hello");

  std::atomic<bool> done{false};
  std::string reply, late;
  std::thread page([&] {
    std::thread command([&] { reply = RunCommand20(done); });
    // The id of the question event that asks this test's question; empty while there is none.
    const auto askedId = [](const std::string& stream) {
      const std::string marker = "event: question\ndata: {\"id\":";
      const std::size_t at = stream.find(marker);
      if (at == std::string::npos) return std::string();
      const std::size_t id = at + marker.size();
      const std::size_t end = stream.find(',', id);
      if (end == std::string::npos || stream.find("Go on with the test?", end) == std::string::npos) return std::string();
      return stream.substr(id, end - id);
    };
    const auto asked = [&](const std::string& stream) { return !askedId(stream).empty(); };
    const std::string stream = first.ReadUntilTrue(asked);
    EXPECT_TRUE(asked(second.ReadUntilTrue(asked))) << "the second page was not asked";
    if (const std::string id = askedId(stream); !id.empty()) {
      Connection answer(m_port);
      EXPECT_TRUE(answer.Send("POST", "/api/answer", m_token, "{\"question\":" + id + ",\"answer\":\"yes\"}"));
      EXPECT_NE(answer.ReadUntil("{\"ok\":true}").find("{\"ok\":true}"), std::string::npos);
      // Answered once: a second answer finds no question waiting.
      first.ReadUntil("event: answered");
      Connection again(m_port);
      again.Send("POST", "/api/answer", m_token, "{\"question\":" + id + ",\"answer\":\"no\"}");
      late = again.ReadUntil("waiting for an answer");
    } else {
      ADD_FAILURE() << "no question on the page's stream: " << stream;
    }
    command.join();
  });
  ServeUntil(done);
  page.join();
  EXPECT_EQ(g_answer, MdbYES);
  EXPECT_NE(reply.find("\"ok\":true"), std::string::npos) << reply;
  EXPECT_NE(reply.find("Go on with the test?\\n  -> Yes"), std::string::npos) << reply;
  EXPECT_NE(late.find("HTTP/1.1 409"), std::string::npos) << late;
}

TEST_F(ViewServerTest, WithoutAnOpenPageTheDefaultAnswers) {
  std::atomic<bool> done{false};
  std::string reply;
  std::thread command([&] { reply = RunCommand20(done); });
  ServeUntil(done);
  command.join();
  EXPECT_EQ(g_answer, MdbNO);
  EXPECT_NE(reply.find("-> No (default)"), std::string::npos) << reply;
}

}  // namespace
