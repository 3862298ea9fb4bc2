fn_o2o_json_parse(@JSON nvarchar(max))
returns @hierarchy table (
  element_id int identity(1, 1) not null,
  sequenceNo int null,
  parent_ID int null,
  Object_ID int null,
  NAME nvarchar(2000) null,
  StringValue nvarchar(max) null,
  ValueType varchar(10) not null
)
as
-- A JSON text as rows, one per element: its position among its parent's elements (sequenceNo),
-- the parent object or array (parent_ID), its own number when it is an object or array
-- (Object_ID), its member name (NAME, none for array elements), its text (StringValue, with the
-- JSON escapes undone; no value for null) and its kind (ValueType: string, int, real, boolean,
-- null, object, array). The members of a flat object are the rows whose parent_ID is 1.
-- Works on SQL Server 2008 and later (no OPENJSON).
begin
  declare @stack table (depth int primary key, object_id int not null, is_array bit not null, seq int not null)
  declare @len int, @pos int, @ch nchar(1), @esc nchar(1), @depth int, @next_object int
  declare @name nvarchar(2000), @value nvarchar(max), @type varchar(10)
  declare @expect_name bit, @parent int, @seq int, @start int, @code int, @i int

  set @len = datalength(@JSON) / 2
  set @pos = 1
  set @depth = 0
  set @next_object = 0
  set @expect_name = 0
  set @name = null

  while @pos <= @len
  begin
    set @ch = substring(@JSON, @pos, 1)

    -- blanks, separators and the colon after a member name
    if @ch in (N' ', N',', N':') or unicode(@ch) in (9, 10, 13)
    begin
      if @ch = N',' and @depth > 0
        select @expect_name = case when is_array = 1 then 0 else 1 end from @stack where depth = @depth
      set @pos = @pos + 1
      continue
    end

    -- the end of an object or array
    if @ch in (N'}', N']')
    begin
      delete from @stack where depth = @depth
      set @depth = @depth - 1
      set @expect_name = 0
      set @pos = @pos + 1
      continue
    end

    -- the element's place among its parent's elements
    set @parent = null
    set @seq = 1
    if @depth > 0
    begin
      select @parent = object_id, @seq = seq + 1 from @stack where depth = @depth
    end

    -- the start of an object or array
    if @ch in (N'{', N'[')
    begin
      set @next_object = @next_object + 1
      if @depth > 0 update @stack set seq = @seq where depth = @depth
      insert into @hierarchy (sequenceNo, parent_ID, Object_ID, NAME, StringValue, ValueType)
        values (@seq, @parent, @next_object, @name, N'', case when @ch = N'{' then 'object' else 'array' end)
      set @depth = @depth + 1
      insert into @stack (depth, object_id, is_array, seq)
        values (@depth, @next_object, case when @ch = N'[' then 1 else 0 end, 0)
      set @expect_name = case when @ch = N'{' then 1 else 0 end
      set @name = null
      set @pos = @pos + 1
      continue
    end

    if @ch = N'"'
    begin
      -- a string: plain characters are copied, escapes undone
      set @value = N''
      set @pos = @pos + 1
      while @pos <= @len
      begin
        set @ch = substring(@JSON, @pos, 1)
        if @ch = N'"' break
        if @ch = N'\'
        begin
          set @pos = @pos + 1
          set @esc = substring(@JSON, @pos, 1)
          if @esc = N'n' set @value = @value + nchar(10)
          else if @esc = N'r' set @value = @value + nchar(13)
          else if @esc = N't' set @value = @value + nchar(9)
          else if @esc = N'b' set @value = @value + nchar(8)
          else if @esc = N'f' set @value = @value + nchar(12)
          else if @esc = N'u'
          begin
            set @code = 0
            set @i = 1
            while @i <= 4
            begin
              set @code = @code * 16 + charindex(upper(substring(@JSON, @pos + @i, 1)), N'0123456789ABCDEF') - 1
              set @i = @i + 1
            end
            set @value = @value + nchar(@code)
            set @pos = @pos + 4
          end
          else set @value = @value + @esc  -- \" \\ \/
        end
        else set @value = @value + @ch
        set @pos = @pos + 1
      end
      set @pos = @pos + 1  -- past the closing quote

      if @expect_name = 1
      begin
        set @name = @value
        set @expect_name = 0
        continue
      end
      set @type = 'string'
    end
    else
    begin
      -- a number, true, false or null: up to the next delimiter
      set @start = @pos
      while @pos <= @len
      begin
        set @ch = substring(@JSON, @pos, 1)
        if @ch in (N',', N'}', N']', N' ') or unicode(@ch) in (9, 10, 13) break
        set @pos = @pos + 1
      end
      set @value = substring(@JSON, @start, @pos - @start)
      set @type = case when @value in (N'true', N'false') then 'boolean'
                       when @value = N'null' then 'null'
                       when @value like N'%[.eE]%' then 'real'
                       else 'int' end
      if @type = 'null' set @value = null
    end

    if @depth > 0 update @stack set seq = @seq where depth = @depth
    insert into @hierarchy (sequenceNo, parent_ID, Object_ID, NAME, StringValue, ValueType)
      values (@seq, @parent, null, @name, @value, @type)
    set @name = null
  end
  return
end
