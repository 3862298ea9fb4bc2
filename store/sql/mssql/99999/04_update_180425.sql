-- Pictures remember the id each platform gave their upload.
if not exists (select 1 from syscolumns where id = Object_id(N'o2o_t_item_pic') and name = 'pic_id1')
  alter table o2o_t_item_pic add pic_id1 varchar(200) null
go

if not exists (select 1 from syscolumns where id = Object_id(N'o2o_t_item_pic') and name = 'pic_id2')
  alter table o2o_t_item_pic add pic_id2 varchar(200) null
go
