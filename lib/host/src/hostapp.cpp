// The host's application object and its SQLite design database.
#include "host/hostapp.h"

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "host/sys.h"

// --- HostApplication

HostApplication* HostApplication::Create() { return new HostApplication; }

HostApplication::~HostApplication() {
  if (m_design != nullptr) m_design->Release();
}

HRESULT HostApplication::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid != IID_IUnknown && iid != IID_IHalvernApplication) return E_NOINTERFACE;
  *object = static_cast<IHalvernApplication*>(this);
  AddRef();
  return S_OK;
}

HRESULT HostApplication::QueryDesign(REFIID iid, IHalvernDesign** design) {
  if (design == nullptr) return E_POINTER;
  *design = nullptr;
  if (iid != IID_IHalvernDesign) return E_NOINTERFACE;
  if (m_design == nullptr) return E_FAIL;
  m_design->AddRef();
  *design = m_design;
  return S_OK;
}

void HostApplication::SetDesign(HostDesign* design) {
  if (design != nullptr) design->AddRef();
  if (m_design != nullptr) m_design->Release();
  m_design = design;
}

bool HostApplication::SetHistoryFile(const std::string& path, std::string& error) {
  if (path.empty()) {
    m_historyPath.clear();
    return true;
  }
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (file == nullptr) {
    error = "cannot open history file " + path + ": " + std::strerror(errno);
    return false;
  }
  std::fclose(file);
  m_historyPath = path;
  return true;
}

HRESULT HostApplication::RecordTclCommand(int, const char* name, int count, HalvernScriptRecordObject** records) {
  if (name == nullptr || *name == '\0') return E_INVALIDARG;
  std::string line = HalvBuildTclLine(name, count, records);
  if (!m_historyPath.empty()) {
    // Opened per line: the file holds every command recorded so far even if the shell dies.
    std::FILE* file = std::fopen(m_historyPath.c_str(), "a");
    bool written = file != nullptr && std::fprintf(file, "%s\n", line.c_str()) >= 0;
    if (file != nullptr && std::fclose(file) != 0) written = false;
    if (!written) SysPrintf("warning: cannot append to history file %s: %s\n", m_historyPath.c_str(), std::strerror(errno));
  }
  if (m_listener) m_listener(line);
  m_history.push_back(std::move(line));
  return S_OK;
}

// --- HostDesign

namespace {

// "VLTD" marks our design files; user_version is the layout of the tables.
constexpr int kApplicationId = 0x564C5444;
constexpr int kLayoutVersion = 1;

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

Statement Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
    SysDebugPrintf("design database: %s: %s", sql, sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    return nullptr;
  }
  return Statement(statement);
}

bool Exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    SysDebugPrintf("design database: %s: %s", sql, message != nullptr ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    return false;
  }
  return true;
}

bool QueryInt(sqlite3* db, const char* sql, int& value, std::string& error) {
  Statement statement;
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
  statement.reset(raw);
  if (rc == SQLITE_OK) rc = sqlite3_step(raw);
  if (rc != SQLITE_ROW) {
    error = sqlite3_errmsg(db);
    return false;
  }
  value = sqlite3_column_int(raw, 0);
  return true;
}

// Looks at an existing file without writing to it (read-only: no journal, no lock left).
// `ready` tells whether the file is already a design database of ours.
bool InspectExisting(const std::string& path, bool& ready, std::string& error) {
  ready = false;
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  std::unique_ptr<sqlite3, int (*)(sqlite3*)> guard(db, sqlite3_close_v2);
  if (rc != SQLITE_OK) {
    error = path + ": cannot open design file: " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    return false;
  }
  int applicationId = 0, tables = 0, version = 0, blocks = 0;
  std::string why;
  if (!QueryInt(db, "PRAGMA application_id", applicationId, why) ||
      !QueryInt(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table'", tables, why) ||
      !QueryInt(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'data_blocks'", blocks, why) ||
      !QueryInt(db, "PRAGMA user_version", version, why)) {
    error = path + ": not a design database (" + why + ")";
    return false;
  }
  if (applicationId == kApplicationId) {
    if (version > kLayoutVersion) {
      error = path + ": design database written by a newer version (layout " + std::to_string(version) + ")";
      return false;
    }
    ready = blocks == 1 && version == kLayoutVersion;
    return true;
  }
  if (applicationId != 0 || tables != 0) {
    error = path + ": an SQLite database of another application, not a design database";
    return false;
  }
  return true;  // an empty database: ours to set up
}

}  // namespace

HostDesign* HostDesign::Open(const std::string& path, std::string& error) {
  bool exists = false;
  bool ready = false;
  if (!path.empty()) {
    if (std::FILE* probe = std::fopen(path.c_str(), "rb")) {
      std::fclose(probe);
      exists = true;
    } else if (errno != ENOENT) {
      error = path + ": cannot open design file: " + std::strerror(errno);
      return nullptr;
    }
    if (exists && !InspectExisting(path, ready, error)) return nullptr;
  }

  sqlite3* db = nullptr;
  const char* name = path.empty() ? ":memory:" : path.c_str();
  int flags = SQLITE_OPEN_READWRITE | (exists ? 0 : SQLITE_OPEN_CREATE);
  int rc = sqlite3_open_v2(name, &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    error = (path.empty() ? std::string("in-memory design") : path) +
            ": cannot open design file: " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_close_v2(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 2000);
  sqlite3_extended_result_codes(db, 1);
  const std::string setup = "BEGIN IMMEDIATE;"
                            "CREATE TABLE IF NOT EXISTS data_blocks(name TEXT PRIMARY KEY, data BLOB NOT NULL);"
                            "PRAGMA application_id = " + std::to_string(kApplicationId) + ";"
                            "PRAGMA user_version = " + std::to_string(kLayoutVersion) + ";"
                            "COMMIT;";
  char* message = nullptr;
  // A design of ours is opened as it is: opening alone never writes to it.
  if (!ready && sqlite3_exec(db, setup.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    error = (path.empty() ? std::string("in-memory design") : path) +
            ": cannot set up design database: " + (message != nullptr ? message : sqlite3_errmsg(db));
    sqlite3_free(message);
    sqlite3_close_v2(db);
    return nullptr;
  }
  auto* design = new HostDesign;
  design->m_db = db;
  design->m_path = path;
  return design;
}

HostDesign::~HostDesign() {
  // An open block transaction was never ended: its blocks must not land half-written.
  if (m_transactionDepth > 0) Exec(m_db, "ROLLBACK");
  sqlite3_close_v2(m_db);
}

HRESULT HostDesign::QueryInterface(REFIID iid, void** object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (iid == IID_IUnknown || iid == IID_IHalvernDesign)
    *object = static_cast<IHalvernDesign*>(this);
  else if (iid == IID_IHalvernDesignInfo)
    *object = static_cast<IHalvernDesignInfo*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT HostDesign::HasDataBlock(const char* name, int* exists) {
  if (name == nullptr || exists == nullptr) return E_POINTER;
  *exists = 0;
  Statement statement = Prepare(m_db, "SELECT 1 FROM data_blocks WHERE name = ?1");
  if (!statement) return E_FAIL;
  sqlite3_bind_text(statement.get(), 1, name, -1, SQLITE_TRANSIENT);
  int rc = sqlite3_step(statement.get());
  if (rc == SQLITE_ROW) *exists = 1;
  return (rc == SQLITE_ROW || rc == SQLITE_DONE) ? S_OK : E_FAIL;
}

HRESULT HostDesign::OpenDataBlock(const char* name, VfilStream** stream) {
  if (name == nullptr || stream == nullptr) return E_POINTER;
  *stream = nullptr;
  Statement statement = Prepare(m_db, "SELECT data FROM data_blocks WHERE name = ?1");
  if (!statement) return E_FAIL;
  sqlite3_bind_text(statement.get(), 1, name, -1, SQLITE_TRANSIENT);
  if (sqlite3_step(statement.get()) != SQLITE_ROW) return E_FAIL;
  const void* data = sqlite3_column_blob(statement.get(), 0);
  int size = sqlite3_column_bytes(statement.get(), 0);
  std::string contents = data != nullptr ? std::string(static_cast<const char*>(data), static_cast<std::size_t>(size))
                                         : std::string();
  *stream = VfilStreamCreateRead(name, contents);
  return S_OK;
}

HRESULT HostDesign::StoreDataBlock(VfilStream* stream, int) {
  if (stream == nullptr) return E_POINTER;
  const char* name = VfilStreamGetName(stream);
  if (*name == '\0') return E_INVALIDARG;
  const std::string& contents = VfilStreamContents(stream);
  Statement statement = Prepare(m_db, "INSERT OR REPLACE INTO data_blocks(name, data) VALUES(?1, ?2)");
  if (!statement) return E_FAIL;
  sqlite3_bind_text(statement.get(), 1, name, -1, SQLITE_TRANSIENT);
  // data() is never null, so an empty block is stored as an empty blob, not as NULL.
  sqlite3_bind_blob64(statement.get(), 2, contents.data(), contents.size(), SQLITE_TRANSIENT);
  if (sqlite3_step(statement.get()) != SQLITE_DONE) {
    SysDebugPrintf("design database: cannot store block %s: %s", name, sqlite3_errmsg(m_db));
    return E_FAIL;
  }
  return S_OK;
}

HRESULT HostDesign::RemoveDataBlock(const char* name) {
  if (name == nullptr) return E_POINTER;
  Statement statement = Prepare(m_db, "DELETE FROM data_blocks WHERE name = ?1");
  if (!statement) return E_FAIL;
  sqlite3_bind_text(statement.get(), 1, name, -1, SQLITE_TRANSIENT);
  if (sqlite3_step(statement.get()) != SQLITE_DONE) return E_FAIL;
  return sqlite3_changes(m_db) > 0 ? S_OK : E_FAIL;
}

HRESULT HostDesign::BeginBlockTransaction() {
  if (m_transactionDepth == 0 && !Exec(m_db, "BEGIN IMMEDIATE")) return E_FAIL;
  ++m_transactionDepth;
  return S_OK;
}

HRESULT HostDesign::EndBlockTransaction() {
  if (m_transactionDepth == 0) return E_FAIL;
  if (--m_transactionDepth > 0) return S_OK;
  if (Exec(m_db, "COMMIT")) return S_OK;
  Exec(m_db, "ROLLBACK");
  return E_FAIL;
}

HRESULT HostDesign::GetDesignKind(int* kind) {
  if (kind == nullptr) return E_POINTER;
  *kind = m_kind;
  return S_OK;
}

std::vector<std::string> HostDesign::ListDataBlocks() {
  std::vector<std::string> names;
  Statement statement = Prepare(m_db, "SELECT name FROM data_blocks ORDER BY name");
  if (!statement) return names;
  while (sqlite3_step(statement.get()) == SQLITE_ROW)
    names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)));
  return names;
}
