fn_o2o_getfilepath(@Path nvarchar(1024))
returns nvarchar(1024)
as
-- The part before the last "\" (or before the last "/" when there is no "\"); empty when there
-- is neither.
begin
  declare @pos int
  if @Path is null return null
  set @pos = charindex(N'\', reverse(@Path))
  if @pos = 0 set @pos = charindex(N'/', reverse(@Path))
  if @pos = 0 return N''
  return left(@Path, len(@Path + N'|') - 1 - @pos)
end
