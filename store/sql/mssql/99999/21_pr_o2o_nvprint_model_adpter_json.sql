pr_o2o_nvprint_model_adpter_json
  @softid varchar(20),
  @model_style int,
  @model_id varchar(40),
  @json_data nvarchar(max)
as
-- Saves a print template: an existing id is updated; an empty id gets the next id of the style and
-- the template is inserted. The id is returned as the result set (model_id).
begin
  set nocount on
  declare @j table (NAME nvarchar(2000), StringValue nvarchar(max))
  insert into @j (NAME, StringValue)
    select NAME, StringValue from dbo.fn_o2o_json_parse(@json_data)
     where parent_ID = 1 and ValueType not in ('object', 'array')
  declare @j_model_name nvarchar(max)
  declare @j_model_file nvarchar(max)
  declare @j_share_flag nvarchar(max)
  declare @j_branch_no nvarchar(max)
  declare @j_oper_id nvarchar(max)
  select @j_model_name = StringValue from @j where NAME = 'model_name'
  select @j_model_file = StringValue from @j where NAME = 'model_file'
  select @j_share_flag = StringValue from @j where NAME = 'share_flag'
  select @j_branch_no = StringValue from @j where NAME = 'branch_no'
  select @j_oper_id = StringValue from @j where NAME = 'oper_id'
  set @model_id = ltrim(rtrim(isnull(@model_id, '')))
  if @model_id = ''
    -- A new template: the style digit and the next five-digit number among the product's ids.
    select @model_id = cast(@model_style as varchar(10))
         + right('00000' + cast(isnull(max(right(model_id, 5)), 0) + 1 as varchar(10)), 5)
      from o2o_t_nvprint_model
     where softId = @softid and model_id like cast(@model_style as varchar(10)) + '%'
  if exists (select 1 from o2o_t_nvprint_model where softId = @softid and model_style = @model_style and model_id = @model_id)
    update o2o_t_nvprint_model set
      model_name = isnull(@j_model_name, model_name),
      model_file = isnull(@j_model_file, model_file),
      share_flag = isnull(@j_share_flag, share_flag),
      branch_no = isnull(@j_branch_no, branch_no),
      oper_id = isnull(@j_oper_id, oper_id),
      last_change = isnull(last_change, 0) + 1,
      modify_date = getdate()
     where softId = @softid and model_style = @model_style and model_id = @model_id
  else
    insert into o2o_t_nvprint_model (softId, model_style, model_id, model_name, model_file, share_flag, branch_no, oper_id, last_change, create_date, modify_date)
    values (@softid,
            @model_style,
            @model_id,
            @j_model_name,
            @j_model_file,
            @j_share_flag,
            @j_branch_no,
            @j_oper_id,
            1,
            getdate(),
            getdate())
  select @model_id as model_id
end
