// Transfer cursors (how far each table has been pulled or uploaded) and the deletion records
// still to be propagated.
#include "foundation/text.h"
#include "store/nvo2o_dm.h"
#include "store/sql_text.h"

namespace nv {

namespace {

// Every text value in these cursor queries is wrapped by SqlQuoted, while numbers such as platid
// are written with IntToStr and left unquoted.
std::string Q(const std::string& aText) {
  return SqlQuoted(aText);
}

}  // namespace

// Returns -1 if the query fails, copying the error into aErro when one is given. Returns 0 when no
// cursor row exists or the column is absent, and otherwise the stored transed_maxchange1.
int64_t TNVO2ODM::GetTransChange1(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                                  const std::string& aBranchNo, const std::string& aTable,
                                  const std::string& aTransType, std::string* aErro) {
  const std::string sql = "select * from o2o_t_trans_record where wmid=" + Q(aWMId) + " and trans_table=" + Q(aTable) +
                          " and trans_type=" + Q(aTransType) + " and platid=" + IntToStr(aPlatId) +
                          " and softid=" + Q(aSoftId) + " and branch_no=" + Q(aBranchNo);
  TDataSet ds;
  std::string err;
  if (!SqlOpen(err, ds, sql)) {
    if (aErro) *aErro = err;
    return -1;
  }
  // With no row yet nothing has been transferred, and the caller gets 0, the same value as a
  // stored 0.
  if (ds.IsEmpty()) return 0;
  // Only the first row is read.
  ds.First();
  const TField* f = ds.FindField("transed_maxchange1");
  return f ? f->AsLargeInt() : 0;
}

namespace {
// "if exists(<the record>) <update> else <insert>" for one cursor row.
std::string CursorBatch(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo,
                        const std::string& aTable, const std::string& aTransType, const std::string& aUpdateSet,
                        const std::string& aInsertValue) {
  // The exists test and the update share this where clause, so the update touches exactly the rows
  // that the exists test found.
  const std::string key = " where trans_table=" + SqlQuoted(aTable) + " and trans_type=" + SqlQuoted(aTransType) +
                          " and platid=" + IntToStr(aPlatId) + " and wmid=" + SqlQuoted(aWMId) +
                          " and softid=" + SqlQuoted(aSoftId) + " and branch_no=" + SqlQuoted(aBranchNo);
  // Only the insert branch sets transed_maxchange2 to 1 and transed_time1 to the server's
  // getdate(), and it writes platid quoted. The update changes only what aUpdateSet names.
  // aInsertValue is spliced in as is, so callers pass a value already formatted as SQL.
  return "if exists(select 1 from o2o_t_trans_record " + key + ") " + "update o2o_t_trans_record set " + aUpdateSet +
         key + " else " +
         "insert into o2o_t_trans_record(wmid,platid,softid,branch_no,trans_table,trans_type,transed_maxchange1,"
         "transed_maxchange2,transed_time1) values(" +
         SqlQuoted(aWMId) + "," + SqlQuoted(IntToStr(aPlatId)) + "," + SqlQuoted(aSoftId) + "," + SqlQuoted(aBranchNo) +
         "," + SqlQuoted(aTable) + "," + SqlQuoted(aTransType) + "," + aInsertValue + ",1,getdate())";
}
}  // namespace

// An aChange above 1 is stored as given. An aChange of 1 or less means starting from the table's
// own data: for example, a highest last_change of 41 stores 42.
void TNVO2ODM::SetTransChange1(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                               const std::string& aBranchNo, const std::string& aTable, int64_t aChange,
                               const std::string& aTransType) {
  int64_t value = aChange;
  std::string err;
  if (aChange <= 1) {
    // One past the table's highest change number (1 for an empty table).
    const std::string sql = "select max(last_change) as transed_maxchange1 from " + aTable +
                            " where platid=" + IntToStr(aPlatId) + " and wmid=" + Q(aWMId) +
                            " and softid=" + Q(aSoftId) + " and branch_no=" + Q(aBranchNo);
    TDataSet ds;
    int64_t maxChange = 0;
    // A failed query, an empty result or a null max all leave maxChange at 0, so the stored value
    // becomes 1.
    if (SqlOpen(err, ds, sql) && !ds.IsEmpty()) {
      ds.First();
      if (const TField* f = ds.FindField("transed_maxchange1")) maxChange = f->AsLargeInt();
    }
    value = maxChange + 1;
  }
  SqlExec(err, CursorBatch(aWMId, aPlatId, aSoftId, aBranchNo, aTable, aTransType,
                           "transed_maxchange1=" + IntToStr(value), IntToStr(value)));
}

// Adds one to the stored cursor and treats null as 0, so 7 becomes 8. A missing row is inserted
// with 1.
void TNVO2ODM::SetTransChange1Inc(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                                  const std::string& aBranchNo, const std::string& aTable,
                                  const std::string& aTransType) {
  std::string err;
  SqlExec(err, CursorBatch(aWMId, aPlatId, aSoftId, aBranchNo, aTable, aTransType,
                           "transed_maxchange1=isnull(transed_maxchange1,0)+1", "1"));
}

// After a successful delete, GetTransChange1 for the same key returns 0. The result is whether
// SqlExec succeeded.
bool TNVO2ODM::DelTransChange1(const std::string& aWMId, int aPlatId, const std::string& aSoftId,
                               const std::string& aBranchNo, const std::string& aTable, const std::string& aTransType) {
  std::string err;
  return SqlExec(err, " delete from o2o_t_trans_record  where trans_table=" + Q(aTable) +
                          " and trans_type=" + Q(aTransType) + " and platid=" + IntToStr(aPlatId) +
                          " and wmid=" + Q(aWMId) + " and softid=" + Q(aSoftId) + " and branch_no=" + Q(aBranchNo));
}

// Generates a Get/Set pair with the table and transfer type fixed. The Set passes aMaxChange
// through, so a value of 1 or less triggers the max(last_change)+1 lookup.
#define NV_CURSOR_PAIR(Get, Set, Table, Kind)                                                                         \
  int64_t TNVO2ODM::Get(const std::string& aWMId, int aPlatId, const std::string& aSoftId,                            \
                        const std::string& aBranchNo, std::string* aErro) {                                           \
    return GetTransChange1(aWMId, aPlatId, aSoftId, aBranchNo, Table, Kind, aErro);                                   \
  }                                                                                                                   \
  void TNVO2ODM::Set(const std::string& aWMId, int aPlatId, const std::string& aSoftId, const std::string& aBranchNo, \
                     int64_t aMaxChange) {                                                                            \
    SetTransChange1(aWMId, aPlatId, aSoftId, aBranchNo, Table, aMaxChange, Kind);                                     \
  }

// The three item tables share type "BI" and the two order tables share "OD". Their cursors stay
// separate because trans_table is part of the key.
NV_CURSOR_PAIR(GetTransItemMaxChange1, SetTransItemChange1, "o2o_t_item_info", "BI")
NV_CURSOR_PAIR(GetTransItemClsMaxChange1, SetTransItemClsChange1, "o2o_t_item_cls", "BI")
NV_CURSOR_PAIR(GetTransPicMaxChange1, SetTransItemPicChange1, "o2o_t_item_pic", "BI")
NV_CURSOR_PAIR(GetTransOrderMaxChange1, SetTransOrderMaxChange1, "o2o_t_order", "OD")
NV_CURSOR_PAIR(GetTransRefundOrderMaxChange1, SetTransRefundOrderMaxChange1, "o2o_t_refund_order", "OD")
#undef NV_CURSOR_PAIR

namespace {
// Only rows with del_flag=0 for the table match, and empty keys are left out of the filter. For
// example, {"A","","B","",""} adds del_key1='A' and del_key3='B'.
std::string DelRecordWhere(const std::string& aTable, const std::string aKeys[5]) {
  std::string w = " where del_flag=0  and del_table=" + SqlQuoted(aTable);
  for (int i = 0; i < 5; ++i) {
    if (!aKeys[i].empty()) w += " and del_key" + IntToStr(i + 1) + "=" + SqlQuoted(aKeys[i]);
  }
  return w;
}
}  // namespace

// Counts the matching pending deletion records. With all five keys empty it counts every pending
// record of the table.
int TNVO2ODM::GetDelRecord(const std::string& aTable, const std::string& aKey1, const std::string& aKey2,
                           const std::string& aKey3, const std::string& aKey4, const std::string& aKey5) {
  const std::string keys[5] = {aKey1, aKey2, aKey3, aKey4, aKey5};
  std::string err;
  return SqlCount("select * from o2o_t_delete_record" + DelRecordWhere(aTable, keys), err);
}

// Uses the same filter as GetDelRecord, so all-empty keys remove every pending deletion record of
// aTable.
bool TNVO2ODM::RemoveDelRecord(const std::string& aTable, const std::string& aKey1, const std::string& aKey2,
                               const std::string& aKey3, const std::string& aKey4, const std::string& aKey5) {
  const std::string keys[5] = {aKey1, aKey2, aKey3, aKey4, aKey5};
  std::string err;
  return SqlExec(err, "delete from o2o_t_delete_record " + DelRecordWhere(aTable, keys));
}

}  // namespace nv
