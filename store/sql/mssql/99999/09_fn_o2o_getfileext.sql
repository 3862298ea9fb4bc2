fn_o2o_getfileext(@Path nvarchar(1024))
returns nvarchar(1024)
as
-- The extension after the last ".", without the dot; empty when there is none.
begin
  declare @pos int
  if @Path is null return null
  set @pos = charindex(N'.', reverse(@Path))
  if @pos = 0 return N''
  return right(@Path, @pos - 1)
end
