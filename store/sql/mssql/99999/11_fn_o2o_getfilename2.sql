fn_o2o_getfilename2(@Path nvarchar(1024))
returns nvarchar(1024)
as
-- The file name without its extension.
begin
  declare @name nvarchar(1024), @pos int
  set @name = dbo.fn_o2o_getfilename(@Path)
  if @name is null return null
  set @pos = charindex(N'.', reverse(@name))
  if @pos = 0 return @name
  -- len() ignores trailing blanks; the marker keeps them counted.
  return left(@name, len(@name + N'|') - 1 - @pos)
end
