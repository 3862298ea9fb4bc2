pr_o2o_nvprinter_adpter_json
  @wmid varchar(20),
  @platid varchar(2),
  @softid varchar(20),
  @branch_no varchar(6),
  @pos_no varchar(6),
  @printer varchar(200),
  @json_data nvarchar(max)
as
-- Saves the printer setting of a till by its full key; the product version comes from the JSON.
-- An update counts last_change up by one, an insert starts it at 1.
begin
  set nocount on
  declare @j table (NAME nvarchar(2000), StringValue nvarchar(max))
  insert into @j (NAME, StringValue)
    select NAME, StringValue from dbo.fn_o2o_json_parse(@json_data)
     where parent_ID = 1 and ValueType not in ('object', 'array')
  declare @j_printer_port nvarchar(max)
  declare @j_printer_type nvarchar(max)
  declare @j_printer_size nvarchar(max)
  declare @j_is_print nvarchar(max)
  declare @j_is_confirm nvarchar(max)
  declare @j_is_express nvarchar(max)
  declare @j_is_refund nvarchar(max)
  declare @j_is_style1 nvarchar(max)
  declare @j_style1_model nvarchar(max)
  declare @j_style1_copys nvarchar(max)
  declare @j_is_style2 nvarchar(max)
  declare @j_style2_model nvarchar(max)
  declare @j_style2_copys nvarchar(max)
  declare @j_is_style3 nvarchar(max)
  declare @j_style3_model nvarchar(max)
  declare @j_style3_copys nvarchar(max)
  declare @j_is_style4 nvarchar(max)
  declare @j_style4_model nvarchar(max)
  declare @j_style4_copys nvarchar(max)
  declare @j_is_style5 nvarchar(max)
  declare @j_style5_model nvarchar(max)
  declare @j_style5_copys nvarchar(max)
  declare @j_softVer nvarchar(max)
  select @j_printer_port = StringValue from @j where NAME = 'printer_port'
  select @j_printer_type = StringValue from @j where NAME = 'printer_type'
  select @j_printer_size = StringValue from @j where NAME = 'printer_size'
  select @j_is_print = StringValue from @j where NAME = 'is_print'
  select @j_is_confirm = StringValue from @j where NAME = 'is_confirm'
  select @j_is_express = StringValue from @j where NAME = 'is_express'
  select @j_is_refund = StringValue from @j where NAME = 'is_refund'
  select @j_is_style1 = StringValue from @j where NAME = 'is_style1'
  select @j_style1_model = StringValue from @j where NAME = 'style1_model'
  select @j_style1_copys = StringValue from @j where NAME = 'style1_copys'
  select @j_is_style2 = StringValue from @j where NAME = 'is_style2'
  select @j_style2_model = StringValue from @j where NAME = 'style2_model'
  select @j_style2_copys = StringValue from @j where NAME = 'style2_copys'
  select @j_is_style3 = StringValue from @j where NAME = 'is_style3'
  select @j_style3_model = StringValue from @j where NAME = 'style3_model'
  select @j_style3_copys = StringValue from @j where NAME = 'style3_copys'
  select @j_is_style4 = StringValue from @j where NAME = 'is_style4'
  select @j_style4_model = StringValue from @j where NAME = 'style4_model'
  select @j_style4_copys = StringValue from @j where NAME = 'style4_copys'
  select @j_is_style5 = StringValue from @j where NAME = 'is_style5'
  select @j_style5_model = StringValue from @j where NAME = 'style5_model'
  select @j_style5_copys = StringValue from @j where NAME = 'style5_copys'
  select @j_softVer = StringValue from @j where NAME = 'softVer'
  set @j_softVer = isnull(@j_softVer, '')
  if exists (select 1 from o2o_t_nvprinter where softVer = @j_softVer and wmid = @wmid and platId = @platid and softId = @softid and branch_no = @branch_no and pos_no = @pos_no and printer = @printer)
    update o2o_t_nvprinter set
      printer_port = isnull(@j_printer_port, printer_port),
      printer_type = isnull(@j_printer_type, printer_type),
      printer_size = case when @j_printer_size is null then printer_size else nullif(@j_printer_size, '') end,
      is_print = isnull(@j_is_print, is_print),
      is_confirm = isnull(@j_is_confirm, is_confirm),
      is_express = isnull(@j_is_express, is_express),
      is_refund = isnull(@j_is_refund, is_refund),
      is_style1 = isnull(@j_is_style1, is_style1),
      style1_model = isnull(@j_style1_model, style1_model),
      style1_copys = case when @j_style1_copys is null then style1_copys else nullif(@j_style1_copys, '') end,
      is_style2 = isnull(@j_is_style2, is_style2),
      style2_model = isnull(@j_style2_model, style2_model),
      style2_copys = case when @j_style2_copys is null then style2_copys else nullif(@j_style2_copys, '') end,
      is_style3 = isnull(@j_is_style3, is_style3),
      style3_model = isnull(@j_style3_model, style3_model),
      style3_copys = case when @j_style3_copys is null then style3_copys else nullif(@j_style3_copys, '') end,
      is_style4 = isnull(@j_is_style4, is_style4),
      style4_model = isnull(@j_style4_model, style4_model),
      style4_copys = case when @j_style4_copys is null then style4_copys else nullif(@j_style4_copys, '') end,
      is_style5 = isnull(@j_is_style5, is_style5),
      style5_model = isnull(@j_style5_model, style5_model),
      style5_copys = case when @j_style5_copys is null then style5_copys else nullif(@j_style5_copys, '') end,
      last_change = isnull(last_change, 0) + 1,
      modify_date = getdate()
     where softVer = @j_softVer and wmid = @wmid and platId = @platid and softId = @softid and branch_no = @branch_no and pos_no = @pos_no and printer = @printer
  else
    insert into o2o_t_nvprinter (softVer, wmid, platId, softId, branch_no, pos_no, printer, printer_port, printer_type, printer_size, is_print, is_confirm, is_express, is_refund, is_style1, style1_model, style1_copys, is_style2, style2_model, style2_copys, is_style3, style3_model, style3_copys, is_style4, style4_model, style4_copys, is_style5, style5_model, style5_copys, last_change, create_date, modify_date)
    values (@j_softVer,
            @wmid,
            @platid,
            @softid,
            @branch_no,
            @pos_no,
            @printer,
            @j_printer_port,
            @j_printer_type,
            nullif(@j_printer_size, ''),
            @j_is_print,
            @j_is_confirm,
            @j_is_express,
            @j_is_refund,
            @j_is_style1,
            @j_style1_model,
            nullif(@j_style1_copys, ''),
            @j_is_style2,
            @j_style2_model,
            nullif(@j_style2_copys, ''),
            @j_is_style3,
            @j_style3_model,
            nullif(@j_style3_copys, ''),
            @j_is_style4,
            @j_style4_model,
            nullif(@j_style4_copys, ''),
            @j_is_style5,
            @j_style5_model,
            nullif(@j_style5_copys, ''),
            1,
            getdate(),
            getdate())
end
