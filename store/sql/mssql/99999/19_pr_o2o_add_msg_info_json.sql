pr_o2o_add_msg_info_json
  @wmid varchar(20),
  @platid varchar(2),
  @softid varchar(20),
  @branch_no varchar(6),
  @json_data nvarchar(max)
as
-- Adds a reminder message whose fields are the JSON members of the same names, unless a message
-- with the same key exists.
begin
  set nocount on
  declare @j table (NAME nvarchar(2000), StringValue nvarchar(max))
  insert into @j (NAME, StringValue)
    select NAME, StringValue from dbo.fn_o2o_json_parse(@json_data)
     where parent_ID = 1 and ValueType not in ('object', 'array')
  declare @j_msg_type nvarchar(max)
  declare @j_msg_id nvarchar(max)
  declare @j_msg_title nvarchar(max)
  declare @j_msg_info nvarchar(max)
  declare @j_msg_state nvarchar(max)
  declare @j_tips_type nvarchar(max)
  declare @j_tips_flag nvarchar(max)
  declare @j_tips_time nvarchar(max)
  declare @j_tips_times nvarchar(max)
  select @j_msg_type = StringValue from @j where NAME = 'msg_type'
  select @j_msg_id = StringValue from @j where NAME = 'msg_id'
  select @j_msg_title = StringValue from @j where NAME = 'msg_title'
  select @j_msg_info = StringValue from @j where NAME = 'msg_info'
  select @j_msg_state = StringValue from @j where NAME = 'msg_state'
  select @j_tips_type = StringValue from @j where NAME = 'tips_type'
  select @j_tips_flag = StringValue from @j where NAME = 'tips_flag'
  select @j_tips_time = StringValue from @j where NAME = 'tips_time'
  select @j_tips_times = StringValue from @j where NAME = 'tips_times'
  -- A text longer than its column is cut to the column's size (as the embedded store does)
  -- instead of failing the whole save.
  set @j_msg_id = convert(nvarchar(60), @j_msg_id)
  set @j_msg_title = convert(nvarchar(100), @j_msg_title)
  set @j_msg_info = convert(nvarchar(500), @j_msg_info)
  -- A reminder time before 1900 is the callers' "not set"; it is kept as no value.
  if @j_tips_time < '1900' set @j_tips_time = null
  if not exists (select 1 from o2o_t_msg_info
                  where wmid = @wmid and platId = @platid and softId = @softid and branch_no = @branch_no
                    and msg_type = @j_msg_type and msg_id = @j_msg_id)
    insert into o2o_t_msg_info (wmid, platId, softId, branch_no, msg_type, msg_id, msg_title, msg_info, msg_state,
                                tips_type, tips_flag, tips_time, tips_times, tips_count, create_date, modify_date)
    values (@wmid, @platid, @softid, @branch_no, @j_msg_type, @j_msg_id, @j_msg_title, @j_msg_info,
            nullif(@j_msg_state, ''), nullif(@j_tips_type, ''), nullif(@j_tips_flag, ''),
            convert(datetime, nullif(@j_tips_time, ''), 121), isnull(nullif(@j_tips_times, ''), 3), 0,
            getdate(), getdate())
end
