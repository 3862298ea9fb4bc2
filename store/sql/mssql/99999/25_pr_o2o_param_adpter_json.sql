pr_o2o_param_adpter_json
  @wmid varchar(20),
  @platid varchar(2),
  @softid varchar(20),
  @branch_no varchar(6),
  @var_no varchar(20),
  @json_data nvarchar(max)
as
-- Saves a parameter by its full key; the product version comes from the JSON ('0' when it has none).
-- An update counts last_change up by one, an insert starts it at 1.
begin
  set nocount on
  declare @j table (NAME nvarchar(2000), StringValue nvarchar(max))
  insert into @j (NAME, StringValue)
    select NAME, StringValue from dbo.fn_o2o_json_parse(@json_data)
     where parent_ID = 1 and ValueType not in ('object', 'array')
  declare @j_var_group nvarchar(max)
  declare @j_var_style nvarchar(max)
  declare @j_var_name nvarchar(max)
  declare @j_var_desc nvarchar(max)
  declare @j_var_memo nvarchar(max)
  declare @j_can_modify nvarchar(max)
  declare @j_can_display nvarchar(max)
  declare @j_var_param1 nvarchar(max)
  declare @j_var_param2 nvarchar(max)
  declare @j_var_param3 nvarchar(max)
  declare @j_var_param4 nvarchar(max)
  declare @j_var_param5 nvarchar(max)
  declare @j_var_param6 nvarchar(max)
  declare @j_softVer nvarchar(max)
  select @j_var_group = StringValue from @j where NAME = 'var_group'
  select @j_var_style = StringValue from @j where NAME = 'var_style'
  select @j_var_name = StringValue from @j where NAME = 'var_name'
  select @j_var_desc = StringValue from @j where NAME = 'var_desc'
  select @j_var_memo = StringValue from @j where NAME = 'var_memo'
  select @j_can_modify = StringValue from @j where NAME = 'can_modify'
  select @j_can_display = StringValue from @j where NAME = 'can_display'
  select @j_var_param1 = StringValue from @j where NAME = 'var_param1'
  select @j_var_param2 = StringValue from @j where NAME = 'var_param2'
  select @j_var_param3 = StringValue from @j where NAME = 'var_param3'
  select @j_var_param4 = StringValue from @j where NAME = 'var_param4'
  select @j_var_param5 = StringValue from @j where NAME = 'var_param5'
  select @j_var_param6 = StringValue from @j where NAME = 'var_param6'
  select @j_softVer = StringValue from @j where NAME = 'softVer'
  set @j_softVer = isnull(@j_softVer, '0')
  if exists (select 1 from o2o_t_param where softVer = @j_softVer and wmid = @wmid and platId = @platid and softId = @softid and branch_no = @branch_no and var_no = @var_no)
    update o2o_t_param set
      var_group = isnull(@j_var_group, var_group),
      var_style = case when @j_var_style is null then var_style else nullif(@j_var_style, '') end,
      var_name = isnull(@j_var_name, var_name),
      var_desc = isnull(@j_var_desc, var_desc),
      var_memo = isnull(@j_var_memo, var_memo),
      can_modify = isnull(@j_can_modify, can_modify),
      can_display = isnull(@j_can_display, can_display),
      var_param1 = isnull(@j_var_param1, var_param1),
      var_param2 = isnull(@j_var_param2, var_param2),
      var_param3 = isnull(@j_var_param3, var_param3),
      var_param4 = isnull(@j_var_param4, var_param4),
      var_param5 = isnull(@j_var_param5, var_param5),
      var_param6 = isnull(@j_var_param6, var_param6),
      last_change = isnull(last_change, 0) + 1,
      modify_date = getdate()
     where softVer = @j_softVer and wmid = @wmid and platId = @platid and softId = @softid and branch_no = @branch_no and var_no = @var_no
  else
    insert into o2o_t_param (softVer, wmid, platId, softId, branch_no, var_no, var_group, var_style, var_name, var_desc, var_memo, can_modify, can_display, var_param1, var_param2, var_param3, var_param4, var_param5, var_param6, last_change, create_date, modify_date)
    values (@j_softVer,
            @wmid,
            @platid,
            @softid,
            @branch_no,
            @var_no,
            @j_var_group,
            nullif(@j_var_style, ''),
            @j_var_name,
            @j_var_desc,
            @j_var_memo,
            @j_can_modify,
            @j_can_display,
            @j_var_param1,
            @j_var_param2,
            @j_var_param3,
            @j_var_param4,
            @j_var_param5,
            @j_var_param6,
            1,
            getdate(),
            getdate())
end
