pr_o2o_branch_copyinfo @wmid varchar(20), @platid varchar(2), @softid varchar(20), @branch_no varchar(6)
-- Copies a POS branch into o2o_t_branch_info: an existing shop gets the POS texts and last_change + 1;
-- a new one starts offline with empty online fields.
as
begin
  set nocount on

  if not exists(select 1 from bi_t_branch_info where branch_no=@branch_no)
  begin
    raiserror(N'门店[%s]不存在',16,1,@branch_no)
    return 1
  end
  if exists(select 1 from o2o_t_branch_info where wmid=@wmid and platId=@platid and softId=@softid and branch_no=@branch_no)
    update a set branch_name=b.branch_name, branch_man=b.branch_man, branch_address=b.address, branch_zip=b.zip,
      branch_email=b.branch_email, branch_tel=b.branch_tel, branch_fax=b.branch_fax, remark='',
      last_change=isnull(a.last_change,0)+1, modify_date=getdate()
    from o2o_t_branch_info a, bi_t_branch_info b
    where a.wmid=@wmid and a.platId=@platid and a.softId=@softid and a.branch_no=@branch_no and b.branch_no=@branch_no
  else
    insert into o2o_t_branch_info(wmid, platId, softId, branch_no, branch_name, branch_man, branch_address, branch_zip,
      branch_email, branch_tel, branch_fax, remark, poi_id, poi_name, auth_type, auth_code, is_open, is_online,
      open_time, express_fee, last_change, create_date, modify_date)
    select @wmid, @platid, @softid, @branch_no, branch_name, branch_man, address, zip, branch_email, branch_tel,
      branch_fax, '', '', '', '', '', 0, 0, null, 0, 0, getdate(), getdate()
    from bi_t_branch_info where branch_no=@branch_no
  return 0
end
