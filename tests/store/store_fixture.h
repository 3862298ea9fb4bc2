// A temporary program folder for store tests: its own NVWMConfig.ini and a copy of the built
// upgrade packages, set as the program folder for the duration of a test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/app_dir.h"
#include "store/nvo2o_dm.h"

namespace nv::test {

class TTempAppDir {
 public:
  TTempAppDir() {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "nv_store_XXXXXX").string();
    FPath = mkdtemp(tmpl.data());
    FPath += "/";
    platform::SetAppDirOverride(FPath);
  }
  ~TTempAppDir() {
    platform::SetAppDirOverride("");
    std::error_code ec;
    std::filesystem::remove_all(FPath, ec);
  }
  TTempAppDir(const TTempAppDir&) = delete;
  TTempAppDir& operator=(const TTempAppDir&) = delete;

  const std::string& Path() const { return FPath; }

  void WriteFile(const std::string& aRelative, const std::string& aText) const {
    std::filesystem::path p(FPath + aRelative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << aText;
  }
  void WriteIni(const std::string& aText) const { WriteFile("NVWMConfig.ini", aText); }

  // The packages the build made (data/99999.dat, data/sqlite/99999.dat, ...).
  void CopyPackages() const {
    namespace fs = std::filesystem;
    fs::copy(fs::path(NV_TEST_BIN_DIR) / "data", fs::path(FPath) / "data",
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

 private:
  std::string FPath;
};

// A program folder with the packages and an upgraded SQLite store of the takeaway product.
class StoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir.CopyPackages();
    FDM.SetSoftVer("db_waimai_nvwaimai");
    std::string err;
    ASSERT_TRUE(FDM.SQLiteStoreConn(err, "data/o2o.db")) << err;
    ASSERT_TRUE(FDM.DBUpgrader(err)) << err;
  }

  // Runs a statement that must succeed.
  void Exec(const std::string& aSql) {
    std::string err;
    ASSERT_TRUE(FDM.SqlExec(err, aSql)) << err << "\n" << aSql;
  }
  TDataSet Open(const std::string& aSql) {
    TDataSet ds;
    std::string err;
    EXPECT_TRUE(FDM.SqlOpen(err, ds, aSql)) << err << "\n" << aSql;
    return ds;
  }
  std::string Value(const std::string& aSql) { return FDM.SqlValue(aSql, TField(std::string("<none>"))).AsString(); }

  TTempAppDir FDir;
  TNVO2ODM FDM;
};

}  // namespace nv::test
