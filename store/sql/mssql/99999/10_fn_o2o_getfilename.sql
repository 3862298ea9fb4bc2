fn_o2o_getfilename(@Path nvarchar(1024))
returns nvarchar(1024)
as
-- The part after the last "\" (or after the last "/" when there is no "\"); the whole text when
-- there is neither.
begin
  declare @pos int
  if @Path is null return null
  set @pos = charindex(N'\', reverse(@Path))
  if @pos = 0 set @pos = charindex(N'/', reverse(@Path))
  if @pos = 0 return @Path
  return right(@Path, @pos - 1)
end
