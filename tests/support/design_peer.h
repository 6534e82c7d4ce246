// Another process's view of a design file: a connection of its own that can hold locks, read
// blocks behind the design's back and damage the file.
#pragma once

#include <sqlite3.h>

#include <cstdio>
#include <string>

class DesignPeer {
 public:
  explicit DesignPeer(const std::string& path) : m_path(path) {
    sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  }
  ~DesignPeer() { sqlite3_close_v2(m_db); }
  DesignPeer(const DesignPeer&) = delete;
  DesignPeer& operator=(const DesignPeer&) = delete;

  int Exec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }
  // The peer's read lock, held until Release: another connection's COMMIT must wait for it.
  bool HoldRead() { return Exec("BEGIN") == SQLITE_OK && Exec("SELECT count(*) FROM data_blocks") == SQLITE_OK; }
  // The peer's write lock: nobody else may begin writing.
  bool HoldWrite() { return Exec("BEGIN IMMEDIATE") == SQLITE_OK; }
  // Every lock: nobody else may even read.
  bool HoldAll() { return Exec("BEGIN EXCLUSIVE") == SQLITE_OK; }
  void Release() { Exec("ROLLBACK"); }

  // The stored contents of a block, "<absent>" without one, "<error>" when it cannot be read.
  std::string Block(const std::string& name) {
    sqlite3_stmt* statement = nullptr;
    std::string out = "<error>";
    if (sqlite3_prepare_v2(m_db, "SELECT data FROM data_blocks WHERE name = ?1", -1, &statement, nullptr) ==
        SQLITE_OK) {
      sqlite3_bind_text(statement, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      int rc = sqlite3_step(statement);
      if (rc == SQLITE_ROW)
        out.assign(static_cast<const char*>(sqlite3_column_blob(statement, 0)),
                   static_cast<std::size_t>(sqlite3_column_bytes(statement, 0)));
      else if (rc == SQLITE_DONE)
        out = "<absent>";
    }
    sqlite3_finalize(statement);
    return out;
  }

  std::string IntegrityCheck() {
    sqlite3_stmt* statement = nullptr;
    std::string out = "<error>";
    if (sqlite3_prepare_v2(m_db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW)
      out = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return out;
  }

  // Overwrites the pages of the blocks table and its index (pages 2 and 3 of a fresh design) with
  // garbage while leaving the schema on page 1 intact: the file opens, its blocks do not read.
  // Call with no connection open on the file, or their caches hide the damage.
  static bool DamageBlockPages(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "r+b");
    if (file == nullptr) return false;
    const std::string garbage(2 * 4096, '\xA5');
    bool ok = std::fseek(file, 4096, SEEK_SET) == 0 && std::fwrite(garbage.data(), 1, garbage.size(), file) == garbage.size();
    return std::fclose(file) == 0 && ok;
  }

 private:
  std::string m_path;
  sqlite3* m_db = nullptr;
};
