pr_o2o_add_msg_info
  @wmid varchar(20),
  @platid varchar(2),
  @softid varchar(20),
  @branch_no varchar(6),
  @msg_type int,
  @msg_id nvarchar(60),
  @msg_title nvarchar(100),
  @msg_info nvarchar(500),
  @msg_state int,
  @tips_type int,
  @tips_flag int,
  @tips_time varchar(30),
  @tips_times int
as
-- Adds a reminder message unless one with the same key exists; nothing is reminded yet, both
-- dates are the server time. The callers write a reminder time that was never set as day 0
-- (1899-12-30), which a datetime cannot hold: it is kept as no value.
begin
  set nocount on
  if @tips_time < '1900' set @tips_time = null
  if not exists (select 1 from o2o_t_msg_info
                  where wmid = @wmid and platId = @platid and softId = @softid and branch_no = @branch_no
                    and msg_type = @msg_type and msg_id = @msg_id)
    insert into o2o_t_msg_info (wmid, platId, softId, branch_no, msg_type, msg_id, msg_title, msg_info, msg_state,
                                tips_type, tips_flag, tips_time, tips_times, tips_count, create_date, modify_date)
    values (@wmid, @platid, @softid, @branch_no, @msg_type, @msg_id, @msg_title, @msg_info, @msg_state,
            @tips_type, @tips_flag, convert(datetime, nullif(@tips_time, ''), 121), isnull(@tips_times, 3), 0,
            getdate(), getdate())
end
