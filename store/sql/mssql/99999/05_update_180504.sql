-- Platform dishes are mapped to POS items (is_maped). Meituan rows without a platform dish code
-- predate the mapping and are dropped when the column arrives.
if not exists (select 1 from syscolumns where id = Object_id(N'o2o_t_item_info') and name = 'is_maped')
begin
  alter table o2o_t_item_info add is_maped int null
  delete from o2o_t_item_info where platId = 1 and isnull(item_plat_no, '') = ''
end
go
