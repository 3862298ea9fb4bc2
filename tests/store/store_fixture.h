// A temporary program folder for store tests: its own NVWMConfig.ini and a copy of the built
// upgrade packages, set as the program folder for the duration of a test.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "store/nvo2o_dm.h"
#include "tests/support/temp_dir.h"

namespace nv::test {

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

  TProgramDir FDir;
  TNVO2ODM FDM;
};

}  // namespace nv::test
