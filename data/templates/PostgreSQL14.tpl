SQL リファレンス: PostgreSQL 14
このファイルは SQL リファレンスウィンドウが読みます。
【 書式の読み方 】
-- 書式の中の記号
{ 名前 }      置き換える部分
[ ... ]       省略できる部分
A | B         どれか一つを選ぶ
[, ...]       コンマで区切って繰り返せる
-- 左の木でグループと項目を選ぶと、その項目と、項目が参照する項目が続けて表示されます。
-- 「検索」に語を入れると、その語を含む項目だけが残ります。
%%%問い合わせ
【 SELECT 】
-- 表や副問い合わせから行を取り出す
[ WITH [ RECURSIVE ] { 共通表式 } [, ...] ]
SELECT [ ALL | DISTINCT [ ON ( { 式 } [, ...] ) ] ]
       { 出力式 } [ [ AS ] { 出力名 } ] [, ...]
  [ FROM { FROM 項目 } [, ...] ]
  [ WHERE { 条件 } ]
  [ GROUP BY { グループ化要素 } [, ...] ]
  [ HAVING { 条件 } ]
  [ WINDOW { ウィンドウ名 } AS ( { ウィンドウ定義 } ) [, ...] ]
  [ { UNION | INTERSECT | EXCEPT } [ ALL | DISTINCT ] { SELECT 文 } ]
  [ ORDER BY { 式 } [ ASC | DESC ] [ NULLS { FIRST | LAST } ] [, ...] ]
  [ LIMIT { 件数 | ALL } ] [ OFFSET { 開始位置 } ]
  [ FOR { UPDATE | NO KEY UPDATE | SHARE | KEY SHARE } [ OF { 表名 } [, ...] ] [ NOWAIT | SKIP LOCKED ] ]
-- 例
SELECT e.emp_no, e.emp_name, d.dept_name
  FROM employee e
  JOIN department d ON d.dept_no = e.dept_no
 WHERE e.hire_date >= DATE '2020-04-01'
 ORDER BY e.emp_no;
-- 関連: <WHERE 句> <JOIN> <GROUP BY> <ORDER BY と LIMIT>
【 WHERE 句 】
-- 行を絞り込む条件。SELECT、UPDATE、DELETE で共通
WHERE { 条件 }
-- 条件に使える主な述語
{ 式 } { 比較演算子 } { 式 }
-- 比較演算子: =  <>  !=
-- 大小の比較: >  >=  <  <=
{ 式 } [ NOT ] BETWEEN { 下限 } AND { 上限 }
{ 式 } [ NOT ] IN ( { 値 } [, ...] ) | [ NOT ] IN ( { 副問い合わせ } )
{ 式 } [ NOT ] LIKE { パターン } [ ESCAPE { エスケープ文字 } ]    -- % は任意の文字列、_ は任意の1文字
{ 式 } [ NOT ] ILIKE { パターン }    -- 大文字小文字を区別しない LIKE
{ 式 } ~ { 正規表現 }    -- ~* は大文字小文字を区別しない
{ 式 } IS [ NOT ] NULL
{ 式 } IS [ NOT ] DISTINCT FROM { 式 }    -- NULL 同士を等しいとみなす比較
[ NOT ] EXISTS ( { 副問い合わせ } )
-- 例
SELECT * FROM orders
 WHERE status IN ('NEW', 'HOLD')
   AND ordered_at BETWEEN DATE '2024-01-01' AND DATE '2024-03-31'
   AND customer_name LIKE '山田%';
【 JOIN 】
-- 表を結合する (FROM 項目の書き方)
{ 表1 } [ INNER ] JOIN { 表2 } ON { 結合条件 }
{ 表1 } LEFT [ OUTER ] JOIN { 表2 } ON { 結合条件 }
{ 表1 } RIGHT [ OUTER ] JOIN { 表2 } ON { 結合条件 }
{ 表1 } FULL [ OUTER ] JOIN { 表2 } ON { 結合条件 }
{ 表1 } CROSS JOIN { 表2 }
{ 表1 } [ INNER | LEFT | RIGHT | FULL ] JOIN { 表2 } USING ( { 列名 } [, ...] )
{ 表1 } NATURAL [ INNER | LEFT | RIGHT | FULL ] JOIN { 表2 }
{ 表1 } CROSS JOIN LATERAL ( { 副問い合わせ } ) [ AS ] { 別名 }
-- 例: 受注のない顧客も含めて件数を数える
SELECT c.customer_id, c.name, count(o.order_id) AS order_count
  FROM customer c
  LEFT JOIN orders o ON o.customer_id = c.customer_id
 GROUP BY c.customer_id, c.name;
【 GROUP BY 】
-- 行をまとめて集約する
GROUP BY [ ALL | DISTINCT ] { 式 } [, ...]
GROUP BY ROLLUP ( { 式 } [, ...] )
GROUP BY CUBE ( { 式 } [, ...] )
GROUP BY GROUPING SETS ( ( { 式 } [, ...] ) [, ...] )
HAVING { 集約後の条件 }
-- 例
SELECT dept_no, count(*) AS members, avg(salary) AS avg_salary
  FROM employee
 GROUP BY dept_no
HAVING count(*) >= 5;
-- 関連: <集約関数>
【 ORDER BY と LIMIT 】
-- 並べ替えと取り出す件数
ORDER BY { 式 } [ ASC | DESC | USING { 演算子 } ] [ NULLS { FIRST | LAST } ] [, ...]
LIMIT { 件数 | ALL }
OFFSET { 読み飛ばす行数 } [ ROW | ROWS ]
FETCH { FIRST | NEXT } [ { 件数 } ] { ROW | ROWS } { ONLY | WITH TIES }
-- 例: 売上の上位 10 件 (同順位を含める)
SELECT product_id, amount
  FROM sales
 ORDER BY amount DESC
 FETCH FIRST 10 ROWS WITH TIES;
【 WITH (共通表式) 】
-- 名前を付けた副問い合わせを文の前に置く
WITH [ RECURSIVE ] { 名前 } [ ( { 列名 } [, ...] ) ] AS [ [ NOT ] MATERIALIZED ] ( { 問い合わせ } ) [, ...]
{ SELECT | INSERT | UPDATE | DELETE 文 }
-- 例: 組織の階層をたどる
WITH RECURSIVE tree AS (
    SELECT dept_no, parent_no, dept_name, 1 AS depth
      FROM department WHERE parent_no IS NULL
    UNION ALL
    SELECT d.dept_no, d.parent_no, d.dept_name, t.depth + 1
      FROM department d JOIN tree t ON d.parent_no = t.dept_no
)
SELECT * FROM tree ORDER BY depth, dept_no;
【 UNION / INTERSECT / EXCEPT 】
-- 二つの問い合わせ結果の和・積・差
{ 問い合わせ1 } UNION [ ALL | DISTINCT ] { 問い合わせ2 }
{ 問い合わせ1 } INTERSECT [ ALL | DISTINCT ] { 問い合わせ2 }
{ 問い合わせ1 } EXCEPT [ ALL | DISTINCT ] { 問い合わせ2 }
-- ALL を付けないと重複行は一つにまとめられる
-- 例
SELECT customer_id FROM orders_2023
EXCEPT
SELECT customer_id FROM orders_2024;
【 副問い合わせ 】
-- 式や FROM 項目として別の問い合わせを使う
( { SELECT 文 } )    -- スカラー副問い合わせ (1行1列)
{ 式 } [ NOT ] IN ( { SELECT 文 } )
[ NOT ] EXISTS ( { SELECT 文 } )
{ 式 } { 演算子 } ANY | SOME | ALL ( { SELECT 文 } )
FROM ( { SELECT 文 } ) [ AS ] { 別名 }
-- 例: 部署の平均より給与が高い社員
SELECT e.emp_name, e.salary
  FROM employee e
 WHERE e.salary > (SELECT avg(x.salary) FROM employee x WHERE x.dept_no = e.dept_no);
【 ウィンドウ関数 (OVER) 】
-- 行をまとめずに、関連する行の集まりについて計算する
{ 関数名 } ( [ { 引数 } [, ...] ] ) [ FILTER ( WHERE { 条件 } ) ]
    OVER ( [ PARTITION BY { 式 } [, ...] ]
           [ ORDER BY { 式 } [ ASC | DESC ] [, ...] ]
           [ { ROWS | RANGE | GROUPS } BETWEEN { 開始 } AND { 終了 } ] )
-- 開始・終了: UNBOUNDED PRECEDING | { n } PRECEDING | CURRENT ROW | { n } FOLLOWING | UNBOUNDED FOLLOWING
-- 主な関数: row_number() rank() dense_rank() lag() lead() first_value() last_value() ntile() と集約関数
-- 例: 部署ごとの給与順位と累計
SELECT emp_name, dept_no, salary,
       rank() OVER (PARTITION BY dept_no ORDER BY salary DESC) AS salary_rank,
       sum(salary) OVER (PARTITION BY dept_no ORDER BY salary DESC
                         ROWS BETWEEN UNBOUNDED PRECEDING AND CURRENT ROW) AS running_total
  FROM employee;
%%%データ操作
【 INSERT 】
-- 表に行を加える
[ WITH [ RECURSIVE ] { 共通表式 } [, ...] ]
INSERT INTO { 表名 } [ AS { 別名 } ] [ ( { 列名 } [, ...] ) ]
    [ OVERRIDING { SYSTEM | USER } VALUE ]
    { DEFAULT VALUES | VALUES ( { 式 | DEFAULT } [, ...] ) [, ...] | { SELECT 文 } }
    [ ON CONFLICT [ { 競合の対象 } ] { 競合時の動作 } ]
    [ RETURNING { 出力式 } [ [ AS ] { 出力名 } ] [, ...] ]
-- 例
INSERT INTO customer (customer_id, name, created_at)
VALUES (1001, '山田商事', now()),
       (1002, '佐藤工業', now());

INSERT INTO customer_archive
SELECT * FROM customer WHERE closed;
-- 関連: <ON CONFLICT> <RETURNING 句>
【 ON CONFLICT 】
-- 一意制約などに違反する行を挿入しようとしたときの動作 (INSERT の一部)
ON CONFLICT [ ( { 列名 | ( 式 ) } [, ...] ) [ WHERE { 部分インデックスの条件 } ] | ON CONSTRAINT { 制約名 } ]
    DO NOTHING
ON CONFLICT ( { 列名 } [, ...] )
    DO UPDATE SET { 列名 } = { 式 } [, ...] [ WHERE { 条件 } ]
-- EXCLUDED は挿入しようとした行を指す
-- 例: あれば更新、なければ追加
INSERT INTO stock (item_id, quantity)
VALUES (10, 5)
ON CONFLICT (item_id)
DO UPDATE SET quantity = stock.quantity + EXCLUDED.quantity;
【 UPDATE 】
-- 表の行を変更する
[ WITH [ RECURSIVE ] { 共通表式 } [, ...] ]
UPDATE [ ONLY ] { 表名 } [ * ] [ [ AS ] { 別名 } ]
   SET { 列名 } = { 式 | DEFAULT }
     | ( { 列名 } [, ...] ) = [ ROW ] ( { 式 | DEFAULT } [, ...] )
     | ( { 列名 } [, ...] ) = ( { 副問い合わせ } ) [, ...]
  [ FROM { FROM 項目 } [, ...] ]
  [ WHERE { 条件 } | WHERE CURRENT OF { カーソル名 } ]
  [ RETURNING { 出力式 } [ [ AS ] { 出力名 } ] [, ...] ]
-- 例: 別の表の値で更新する
UPDATE employee e
   SET salary = e.salary * (1 + r.rate)
  FROM raise_rate r
 WHERE r.grade = e.grade;
-- 関連: <WHERE 句> <RETURNING 句>
【 DELETE 】
-- 表の行を削除する
[ WITH [ RECURSIVE ] { 共通表式 } [, ...] ]
DELETE FROM [ ONLY ] { 表名 } [ * ] [ [ AS ] { 別名 } ]
  [ USING { FROM 項目 } [, ...] ]
  [ WHERE { 条件 } | WHERE CURRENT OF { カーソル名 } ]
  [ RETURNING { 出力式 } [ [ AS ] { 出力名 } ] [, ...] ]
-- 例: 退会した顧客の受注を削除する
DELETE FROM orders o
 USING customer c
 WHERE c.customer_id = o.customer_id
   AND c.withdrawn;
-- 関連: <WHERE 句> <RETURNING 句> <TRUNCATE>
【 RETURNING 句 】
-- INSERT、UPDATE、DELETE で変更した行の値を返す
RETURNING * | { 出力式 } [ [ AS ] { 出力名 } ] [, ...]
-- 例: 採番された値を受け取る
INSERT INTO orders (customer_id, ordered_at)
VALUES (1001, now())
RETURNING order_id;
【 TRUNCATE 】
-- 表のすべての行を素早く削除する
TRUNCATE [ TABLE ] [ ONLY ] { 表名 } [ * ] [, ...]
    [ RESTART IDENTITY | CONTINUE IDENTITY ] [ CASCADE | RESTRICT ]
-- 例
TRUNCATE TABLE work_import RESTART IDENTITY;
【 COPY 】
-- 表とファイル (または標準入出力) の間でデータを転送する
COPY { 表名 } [ ( { 列名 } [, ...] ) ]
    FROM { 'ファイル名' | PROGRAM 'コマンド' | STDIN }
    [ [ WITH ] ( { オプション } [, ...] ) ] [ WHERE { 条件 } ]
COPY { 表名 [ ( 列名 [, ...] ) ] | ( { 問い合わせ } ) }
    TO { 'ファイル名' | PROGRAM 'コマンド' | STDOUT }
    [ [ WITH ] ( { オプション } [, ...] ) ]
-- オプション: FORMAT { text | csv | binary }、DELIMITER '文字'、NULL '文字列'、
--             HEADER [ boolean ]、QUOTE '文字'、ESCAPE '文字'、
--             FORCE_QUOTE { ( 列名 [, ...] ) | * }、ENCODING 'エンコーディング名'
-- ファイルはサーバー上で読み書きされる。手元のファイルは psql の \copy を使う
-- 例
COPY customer TO '/tmp/customer.csv' WITH (FORMAT csv, HEADER true);
COPY customer FROM '/tmp/customer.csv' WITH (FORMAT csv, HEADER true);
%%%テーブル
【 CREATE TABLE 】
-- 表を作る
CREATE [ TEMPORARY | UNLOGGED ] TABLE [ IF NOT EXISTS ] { 表名 } (
    { 列定義 | テーブル制約 | LIKE { 元の表 } [ INCLUDING | EXCLUDING { ALL | DEFAULTS | CONSTRAINTS | INDEXES | COMMENTS } ] } [, ...]
)
[ INHERITS ( { 親表 } [, ...] ) ]
[ PARTITION BY { RANGE | LIST | HASH } ( { 列名 | ( 式 ) } [, ...] ) ]
[ USING { アクセスメソッド } ]
[ WITH ( { ストレージパラメータ } = { 値 } [, ...] ) ]
[ ON COMMIT { PRESERVE ROWS | DELETE ROWS | DROP } ]
[ TABLESPACE { 表領域名 } ]
-- 例
CREATE TABLE employee (
    emp_no     integer GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    emp_name   varchar(40) NOT NULL,
    dept_no    integer REFERENCES department (dept_no),
    salary     numeric(10, 0) DEFAULT 0 CHECK (salary >= 0),
    hire_date  date NOT NULL DEFAULT current_date
);
-- 関連: <列定義> <テーブル制約> <パーティション>
【 列定義 】
-- CREATE TABLE と ALTER TABLE ADD COLUMN の列の書き方
{ 列名 } { データ型 } [ COMPRESSION { pglz | lz4 } ] [ COLLATE { 照合順序 } ] [ { 列制約 } [ ... ] ]
-- 列制約
[ CONSTRAINT { 制約名 } ]
{ NOT NULL | NULL
| CHECK ( { 式 } ) [ NO INHERIT ]
| DEFAULT { 既定値 }
| GENERATED ALWAYS AS ( { 式 } ) STORED
| GENERATED { ALWAYS | BY DEFAULT } AS IDENTITY [ ( { シーケンスオプション } ) ]
| UNIQUE
| PRIMARY KEY
| REFERENCES { 参照先の表 } [ ( { 列名 } ) ] [ ON DELETE { 動作 } ] [ ON UPDATE { 動作 } ] }
[ DEFERRABLE | NOT DEFERRABLE ] [ INITIALLY DEFERRED | INITIALLY IMMEDIATE ]
-- 主なデータ型: integer bigint numeric(p, s) real double precision text varchar(n) char(n)
--               boolean date time timestamp timestamptz interval bytea uuid json jsonb 配列 (型名[])
-- 例
price     numeric(12, 2) NOT NULL CHECK (price >= 0),
total     numeric(14, 2) GENERATED ALWAYS AS (price * quantity) STORED,
【 テーブル制約 】
-- 複数の列にまたがる制約
[ CONSTRAINT { 制約名 } ]
{ CHECK ( { 式 } ) [ NO INHERIT ]
| UNIQUE ( { 列名 } [, ...] ) [ INCLUDE ( { 列名 } [, ...] ) ]
| PRIMARY KEY ( { 列名 } [, ...] ) [ INCLUDE ( { 列名 } [, ...] ) ]
| EXCLUDE [ USING { インデックスメソッド } ] ( { 要素 } WITH { 演算子 } [, ...] ) [ WHERE ( { 条件 } ) ]
| FOREIGN KEY ( { 列名 } [, ...] ) REFERENCES { 参照先の表 } [ ( { 列名 } [, ...] ) ]
      [ MATCH FULL | MATCH PARTIAL | MATCH SIMPLE ]
      [ ON DELETE { NO ACTION | RESTRICT | CASCADE | SET NULL | SET DEFAULT } ]
      [ ON UPDATE { NO ACTION | RESTRICT | CASCADE | SET NULL | SET DEFAULT } ] }
[ DEFERRABLE | NOT DEFERRABLE ] [ INITIALLY DEFERRED | INITIALLY IMMEDIATE ]
-- 例
CONSTRAINT order_line_pk PRIMARY KEY (order_id, line_no),
CONSTRAINT order_line_fk FOREIGN KEY (order_id) REFERENCES orders (order_id) ON DELETE CASCADE
【 パーティション 】
-- 宣言的パーティショニング: 親表を PARTITION BY で作り、子表を PARTITION OF で加える
CREATE TABLE { 子表 } PARTITION OF { 親表 }
    { FOR VALUES FROM ( { 下限 } ) TO ( { 上限 } )
    | FOR VALUES IN ( { 値 } [, ...] )
    | FOR VALUES WITH ( MODULUS { 分割数 }, REMAINDER { 余り } )
    | DEFAULT }
ALTER TABLE { 親表 } ATTACH PARTITION { 表名 } FOR VALUES { 範囲 }
ALTER TABLE { 親表 } DETACH PARTITION { 表名 } [ CONCURRENTLY | FINALIZE ]
-- 例: 月ごとの範囲パーティション
CREATE TABLE access_log (
    logged_at  timestamptz NOT NULL,
    user_id    integer,
    path       text
) PARTITION BY RANGE (logged_at);
CREATE TABLE access_log_202401 PARTITION OF access_log
    FOR VALUES FROM ('2024-01-01') TO ('2024-02-01');
【 CREATE TABLE AS 】
-- 問い合わせの結果から表を作る
CREATE [ TEMPORARY | UNLOGGED ] TABLE [ IF NOT EXISTS ] { 表名 } [ ( { 列名 } [, ...] ) ]
    [ WITH ( { ストレージパラメータ } = { 値 } [, ...] ) ] [ TABLESPACE { 表領域名 } ]
    AS { 問い合わせ }
    [ WITH [ NO ] DATA ]
-- 例
CREATE TABLE employee_backup AS
SELECT * FROM employee;
【 ALTER TABLE 】
-- 表の定義を変える
ALTER TABLE [ IF EXISTS ] [ ONLY ] { 表名 } [ * ] { 操作 } [, ...]
ALTER TABLE [ IF EXISTS ] { 表名 } RENAME [ COLUMN ] { 列名 } TO { 新しい列名 }
ALTER TABLE [ IF EXISTS ] { 表名 } RENAME CONSTRAINT { 制約名 } TO { 新しい制約名 }
ALTER TABLE [ IF EXISTS ] { 表名 } RENAME TO { 新しい表名 }
ALTER TABLE [ IF EXISTS ] { 表名 } SET SCHEMA { スキーマ名 }
-- 主な操作
ADD [ COLUMN ] [ IF NOT EXISTS ] { 列定義 }
DROP [ COLUMN ] [ IF EXISTS ] { 列名 } [ RESTRICT | CASCADE ]
ALTER [ COLUMN ] { 列名 } [ SET DATA ] TYPE { データ型 } [ USING { 変換式 } ]
ALTER [ COLUMN ] { 列名 } SET DEFAULT { 式 } | DROP DEFAULT
ALTER [ COLUMN ] { 列名 } { SET | DROP } NOT NULL
ADD { テーブル制約 } [ NOT VALID ]
VALIDATE CONSTRAINT { 制約名 }
DROP CONSTRAINT [ IF EXISTS ] { 制約名 } [ RESTRICT | CASCADE ]
ENABLE | DISABLE TRIGGER [ { トリガー名 } | ALL | USER ]
ENABLE | DISABLE ROW LEVEL SECURITY
OWNER TO { 新しい所有者 }
SET TABLESPACE { 表領域名 }
SET ( { ストレージパラメータ } = { 値 } [, ...] )
-- 例
ALTER TABLE employee
    ADD COLUMN email varchar(100),
    ALTER COLUMN emp_name TYPE varchar(60);
ALTER TABLE employee ADD CONSTRAINT employee_email_uq UNIQUE (email);
-- 関連: <列定義> <テーブル制約>
【 DROP TABLE 】
-- 表を削除する
DROP TABLE [ IF EXISTS ] { 表名 } [, ...] [ CASCADE | RESTRICT ]
-- CASCADE は表に依存するビューや外部キー制約も削除する
-- 例
DROP TABLE IF EXISTS work_import;
%%%インデックス
【 CREATE INDEX 】
-- インデックスを作る
CREATE [ UNIQUE ] INDEX [ CONCURRENTLY ] [ [ IF NOT EXISTS ] { インデックス名 } ]
    ON [ ONLY ] { 表名 } [ USING { btree | hash | gist | spgist | gin | brin } ]
    ( { 列名 | ( 式 ) } [ COLLATE { 照合順序 } ] [ { 演算子クラス } ] [ ASC | DESC ] [ NULLS { FIRST | LAST } ] [, ...] )
    [ INCLUDE ( { 列名 } [, ...] ) ]
    [ WITH ( { ストレージパラメータ } = { 値 } [, ...] ) ]
    [ TABLESPACE { 表領域名 } ]
    [ WHERE { 条件 } ]
-- CONCURRENTLY は表への書き込みを止めずに作る (トランザクションブロックの中では使えない)
-- 例
CREATE INDEX employee_dept_ix ON employee (dept_no, hire_date);
CREATE INDEX customer_name_lower_ix ON customer (lower(name));
CREATE UNIQUE INDEX CONCURRENTLY orders_open_uq ON orders (customer_id) WHERE status = 'OPEN';
【 ALTER INDEX 】
-- インデックスの名前、表領域、パラメータを変える
ALTER INDEX [ IF EXISTS ] { インデックス名 } RENAME TO { 新しい名前 }
ALTER INDEX [ IF EXISTS ] { インデックス名 } SET TABLESPACE { 表領域名 }
ALTER INDEX [ IF EXISTS ] { インデックス名 } SET ( { ストレージパラメータ } = { 値 } [, ...] )
ALTER INDEX [ IF EXISTS ] { インデックス名 } RESET ( { ストレージパラメータ } [, ...] )
ALTER INDEX { 親インデックス名 } ATTACH PARTITION { インデックス名 }
-- 例
ALTER INDEX employee_dept_ix RENAME TO employee_dept_hire_ix;
【 DROP INDEX 】
-- インデックスを削除する
DROP INDEX [ CONCURRENTLY ] [ IF EXISTS ] { インデックス名 } [, ...] [ CASCADE | RESTRICT ]
-- 例
DROP INDEX CONCURRENTLY IF EXISTS employee_dept_hire_ix;
【 REINDEX 】
-- インデックスを作り直す
REINDEX [ ( CONCURRENTLY [ { boolean } ] | TABLESPACE { 表領域名 } | VERBOSE [ { boolean } ] [, ...] ) ]
    { INDEX | TABLE | SCHEMA | DATABASE | SYSTEM } [ CONCURRENTLY ] { 名前 }
-- 例
REINDEX TABLE CONCURRENTLY employee;
%%%ビュー
【 CREATE VIEW 】
-- ビュー (名前を付けた問い合わせ) を作る
CREATE [ OR REPLACE ] [ TEMPORARY ] [ RECURSIVE ] VIEW { ビュー名 } [ ( { 列名 } [, ...] ) ]
    [ WITH ( check_option = { local | cascaded } | security_barrier = { boolean } [, ...] ) ]
    AS { 問い合わせ }
    [ WITH [ CASCADED | LOCAL ] CHECK OPTION ]
-- 例
CREATE OR REPLACE VIEW employee_list AS
SELECT e.emp_no, e.emp_name, d.dept_name
  FROM employee e
  JOIN department d ON d.dept_no = e.dept_no;
【 ALTER VIEW 】
-- ビューの名前、所有者、列の既定値、オプションを変える
ALTER VIEW [ IF EXISTS ] { ビュー名 } RENAME TO { 新しい名前 }
ALTER VIEW [ IF EXISTS ] { ビュー名 } RENAME [ COLUMN ] { 列名 } TO { 新しい列名 }
ALTER VIEW [ IF EXISTS ] { ビュー名 } ALTER [ COLUMN ] { 列名 } SET DEFAULT { 式 } | DROP DEFAULT
ALTER VIEW [ IF EXISTS ] { ビュー名 } OWNER TO { 新しい所有者 }
ALTER VIEW [ IF EXISTS ] { ビュー名 } SET SCHEMA { スキーマ名 }
ALTER VIEW [ IF EXISTS ] { ビュー名 } SET ( { オプション } = { 値 } [, ...] )
-- 定義 (問い合わせ) を変えるには CREATE OR REPLACE VIEW を使う
-- 例
ALTER VIEW employee_list RENAME TO employee_view;
【 DROP VIEW 】
-- ビューを削除する
DROP VIEW [ IF EXISTS ] { ビュー名 } [, ...] [ CASCADE | RESTRICT ]
-- 例
DROP VIEW IF EXISTS employee_view;
【 CREATE MATERIALIZED VIEW 】
-- 問い合わせの結果を保存するビューを作る
CREATE MATERIALIZED VIEW [ IF NOT EXISTS ] { ビュー名 } [ ( { 列名 } [, ...] ) ]
    [ USING { アクセスメソッド } ]
    [ WITH ( { ストレージパラメータ } = { 値 } [, ...] ) ]
    [ TABLESPACE { 表領域名 } ]
    AS { 問い合わせ }
    [ WITH [ NO ] DATA ]
-- 例
CREATE MATERIALIZED VIEW monthly_sales AS
SELECT date_trunc('month', sold_at) AS month, sum(amount) AS amount
  FROM sales
 GROUP BY 1
WITH DATA;
-- 関連: <REFRESH MATERIALIZED VIEW>
【 REFRESH MATERIALIZED VIEW 】
-- マテリアライズドビューの内容を問い合わせからもう一度作る
REFRESH MATERIALIZED VIEW [ CONCURRENTLY ] { ビュー名 } [ WITH [ NO ] DATA ]
-- CONCURRENTLY は読み取りを止めずに入れ替える (列だけで作る一意インデックスが一つ以上必要)
-- 例
REFRESH MATERIALIZED VIEW CONCURRENTLY monthly_sales;
【 DROP MATERIALIZED VIEW 】
-- マテリアライズドビューを削除する
DROP MATERIALIZED VIEW [ IF EXISTS ] { ビュー名 } [, ...] [ CASCADE | RESTRICT ]
-- 例
DROP MATERIALIZED VIEW IF EXISTS monthly_sales;
%%%シーケンス
【 CREATE SEQUENCE 】
-- 連番を生成するシーケンスを作る
CREATE [ TEMPORARY ] SEQUENCE [ IF NOT EXISTS ] { シーケンス名 }
    [ AS { smallint | integer | bigint } ]
    [ INCREMENT [ BY ] { 増分 } ]
    [ MINVALUE { 最小値 } | NO MINVALUE ] [ MAXVALUE { 最大値 } | NO MAXVALUE ]
    [ START [ WITH ] { 開始値 } ] [ CACHE { キャッシュ数 } ] [ [ NO ] CYCLE ]
    [ OWNED BY { 表名.列名 } | OWNED BY NONE ]
-- 例
CREATE SEQUENCE order_no_seq START WITH 1000 INCREMENT BY 1 CACHE 20;
-- 関連: <シーケンス関数>
【 ALTER SEQUENCE 】
-- シーケンスの設定を変える
ALTER SEQUENCE [ IF EXISTS ] { シーケンス名 }
    [ AS { データ型 } ] [ INCREMENT [ BY ] { 増分 } ]
    [ MINVALUE { 最小値 } | NO MINVALUE ] [ MAXVALUE { 最大値 } | NO MAXVALUE ]
    [ START [ WITH ] { 開始値 } ] [ RESTART [ [ WITH ] { 次の値 } ] ]
    [ CACHE { キャッシュ数 } ] [ [ NO ] CYCLE ]
    [ OWNED BY { 表名.列名 } | OWNED BY NONE ]
ALTER SEQUENCE [ IF EXISTS ] { シーケンス名 } RENAME TO { 新しい名前 }
-- 例
ALTER SEQUENCE order_no_seq RESTART WITH 5000;
【 DROP SEQUENCE 】
-- シーケンスを削除する
DROP SEQUENCE [ IF EXISTS ] { シーケンス名 } [, ...] [ CASCADE | RESTRICT ]
-- 例
DROP SEQUENCE IF EXISTS order_no_seq;
【 シーケンス関数 】
-- シーケンスの値を進める・読む・設定する
nextval( '{ シーケンス名 }' )    -- 次の値を得る
currval( '{ シーケンス名 }' )    -- このセッションで最後に得た値
lastval()    -- このセッションで最後に nextval した値
setval( '{ シーケンス名 }', { 値 } [, { is_called } ] )
-- 例
SELECT nextval('order_no_seq');
SELECT setval('order_no_seq', (SELECT max(order_no) FROM orders));
%%%関数とプロシージャ
【 CREATE FUNCTION 】
-- 関数を作る
CREATE [ OR REPLACE ] FUNCTION { 関数名 } ( [ [ IN | OUT | INOUT | VARIADIC ] [ { 引数名 } ] { 型 } [ DEFAULT { 既定値 } ] [, ...] ] )
    [ RETURNS { 戻り値の型 } | RETURNS TABLE ( { 列名 } { 型 } [, ...] ) ]
    LANGUAGE { plpgsql | sql | c | ... }
    [ IMMUTABLE | STABLE | VOLATILE ] [ [ NOT ] LEAKPROOF ]
    [ CALLED ON NULL INPUT | RETURNS NULL ON NULL INPUT | STRICT ]
    [ SECURITY INVOKER | SECURITY DEFINER ]
    [ PARALLEL { UNSAFE | RESTRICTED | SAFE } ]
    [ COST { コスト } ] [ ROWS { 行数 } ]
    [ SET { 設定パラメータ } { TO { 値 } | FROM CURRENT } ]
    AS '{ 関数本体 }'
-- 例
CREATE OR REPLACE FUNCTION tax_included(price numeric, rate numeric DEFAULT 0.10)
RETURNS numeric
LANGUAGE plpgsql
IMMUTABLE
AS $$
BEGIN
    RETURN round(price * (1 + rate));
END;
$$;
-- 関連: <PL/pgSQL ブロック> <DROP FUNCTION>
【 CREATE PROCEDURE 】
-- プロシージャ (値を返さず、中でトランザクションを確定できるルーチン) を作る
CREATE [ OR REPLACE ] PROCEDURE { プロシージャ名 } ( [ [ IN | OUT | INOUT | VARIADIC ] [ { 引数名 } ] { 型 } [ DEFAULT { 既定値 } ] [, ...] ] )
    LANGUAGE { plpgsql | sql | ... }
    [ SECURITY INVOKER | SECURITY DEFINER ]
    [ SET { 設定パラメータ } { TO { 値 } | FROM CURRENT } ]
    AS '{ 本体 }'
-- 例
CREATE OR REPLACE PROCEDURE close_month(target date)
LANGUAGE plpgsql
AS $$
BEGIN
    INSERT INTO monthly_close (month, closed_at) VALUES (date_trunc('month', target), now());
    COMMIT;
END;
$$;
-- 関連: <CALL> <PL/pgSQL ブロック>
【 CALL 】
-- プロシージャを呼び出す
CALL { プロシージャ名 } ( [ { 引数 } [, ...] ] )
-- 例
CALL close_month(DATE '2024-03-31');
【 DO 】
-- その場限りの無名コードブロックを実行する
DO [ LANGUAGE { 言語名 } ] '{ コード }'
-- 例
DO $$
DECLARE
    r record;
BEGIN
    FOR r IN SELECT tablename FROM pg_tables WHERE schemaname = 'work' LOOP
        EXECUTE format('TRUNCATE TABLE work.%I', r.tablename);
    END LOOP;
END;
$$;
-- 関連: <PL/pgSQL ブロック>
【 PL/pgSQL ブロック 】
-- PL/pgSQL の関数・プロシージャ・DO の本体
[ DECLARE
    { 変数名 } [ CONSTANT ] { 型 } [ NOT NULL ] [ := { 初期値 } ];
    ... ]
BEGIN
    { 文 }
    ...
[ EXCEPTION
    WHEN { 条件名 } [ OR ... ] THEN
        { 文 } ]
END;
-- 主な文
IF { 条件 } THEN ... [ ELSIF { 条件 } THEN ... ] [ ELSE ... ] END IF;
FOR { 変数 } IN [ REVERSE ] { 開始 } .. { 終了 } LOOP ... END LOOP;
FOR { レコード変数 } IN { 問い合わせ } LOOP ... END LOOP;
WHILE { 条件 } LOOP ... END LOOP;
SELECT ... INTO [ STRICT ] { 変数 } FROM ...;
EXECUTE { 文字列 } [ INTO { 変数 } ] [ USING { 式 } [, ...] ];
RAISE { NOTICE | WARNING | EXCEPTION } '{ 書式 }', { 値 } [, ...];
RETURN { 式 };  RETURN NEXT { 式 };  RETURN QUERY { 問い合わせ };
-- 例
DECLARE
    n integer;
BEGIN
    SELECT count(*) INTO n FROM orders WHERE status = 'NEW';
    IF n = 0 THEN
        RAISE NOTICE '未処理の受注はありません';
    END IF;
EXCEPTION
    WHEN division_by_zero THEN
        RAISE WARNING 'ゼロ除算が起きました';
END;
【 DROP FUNCTION 】
-- 関数を削除する (同名の関数があるときは引数の型で区別する)
DROP FUNCTION [ IF EXISTS ] { 関数名 } [ ( [ [ IN | OUT | INOUT | VARIADIC ] [ { 引数名 } ] { 型 } [, ...] ] ) ] [, ...]
    [ CASCADE | RESTRICT ]
-- 例
DROP FUNCTION IF EXISTS tax_included(numeric, numeric);
【 DROP PROCEDURE 】
-- プロシージャを削除する
DROP PROCEDURE [ IF EXISTS ] { プロシージャ名 } [ ( [ { 引数の型 } [, ...] ] ) ] [, ...]
    [ CASCADE | RESTRICT ]
-- 例
DROP PROCEDURE IF EXISTS close_month(date);
%%%トリガー
【 CREATE TRIGGER 】
-- 表の変更で関数を自動的に実行するトリガーを作る
CREATE [ OR REPLACE ] [ CONSTRAINT ] TRIGGER { トリガー名 }
    { BEFORE | AFTER | INSTEAD OF } { INSERT | UPDATE [ OF { 列名 } [, ...] ] | DELETE | TRUNCATE } [ OR ... ]
    ON { 表名 }
    [ FROM { 参照される表 } ]
    [ NOT DEFERRABLE | [ DEFERRABLE ] [ INITIALLY IMMEDIATE | INITIALLY DEFERRED ] ]
    [ REFERENCING { OLD | NEW } TABLE [ AS ] { 遷移表の名前 } [ ... ] ]
    [ FOR [ EACH ] { ROW | STATEMENT } ]
    [ WHEN ( { 条件 } ) ]
    EXECUTE { FUNCTION | PROCEDURE } { 関数名 } ( [ { 引数 } [, ...] ] )
-- 例
CREATE TRIGGER employee_touch
    BEFORE UPDATE ON employee
    FOR EACH ROW
    WHEN (OLD.* IS DISTINCT FROM NEW.*)
    EXECUTE FUNCTION touch_updated_at();
-- 関連: <トリガー関数>
【 トリガー関数 】
-- トリガーから呼ばれる関数: 引数なしで trigger 型を返す
CREATE [ OR REPLACE ] FUNCTION { 関数名 } ()
    RETURNS trigger
    LANGUAGE plpgsql
    AS '{ 本体 }'
-- 本体で使える変数: NEW OLD TG_OP TG_NAME TG_WHEN TG_LEVEL TG_TABLE_NAME TG_TABLE_SCHEMA TG_ARGV
-- 行トリガーの BEFORE で NULL を返すと、その行の操作は行われない
-- 例
CREATE OR REPLACE FUNCTION touch_updated_at()
RETURNS trigger
LANGUAGE plpgsql
AS $$
BEGIN
    NEW.updated_at := now();
    RETURN NEW;
END;
$$;
【 DROP TRIGGER 】
-- トリガーを削除する
DROP TRIGGER [ IF EXISTS ] { トリガー名 } ON { 表名 } [ CASCADE | RESTRICT ]
-- 一時的に止めるだけなら ALTER TABLE ... DISABLE TRIGGER を使う
-- 例
DROP TRIGGER IF EXISTS employee_touch ON employee;
%%%スキーマ
【 CREATE SCHEMA 】
-- スキーマ (オブジェクトの名前空間) を作る
CREATE SCHEMA [ IF NOT EXISTS ] { スキーマ名 } [ AUTHORIZATION { 所有者 } ] [ { スキーマ内に作る文 } [ ... ] ]
CREATE SCHEMA [ IF NOT EXISTS ] AUTHORIZATION { ロール名 }
-- 例
CREATE SCHEMA IF NOT EXISTS sales AUTHORIZATION sales_owner;
【 ALTER SCHEMA 】
-- スキーマの名前や所有者を変える
ALTER SCHEMA { スキーマ名 } RENAME TO { 新しい名前 }
ALTER SCHEMA { スキーマ名 } OWNER TO { 新しい所有者 }
-- 例
ALTER SCHEMA sales RENAME TO sales_old;
【 DROP SCHEMA 】
-- スキーマを削除する
DROP SCHEMA [ IF EXISTS ] { スキーマ名 } [, ...] [ CASCADE | RESTRICT ]
-- CASCADE はスキーマの中のオブジェクトもすべて削除する
-- 例
DROP SCHEMA IF EXISTS sales_old CASCADE;
【 SET search_path 】
-- 修飾しない名前を探すスキーマの順番を決める
SET [ SESSION | LOCAL ] search_path TO { スキーマ名 } [, ...]
SHOW search_path;
-- 例
SET search_path TO sales, public;
%%%ロールと権限
【 CREATE ROLE 】
-- ロール (ユーザーやグループ) を作る。CREATE USER は LOGIN 付きの CREATE ROLE
CREATE ROLE { ロール名 } [ [ WITH ] { オプション } [ ... ] ]
-- オプション
SUPERUSER | NOSUPERUSER | CREATEDB | NOCREATEDB | CREATEROLE | NOCREATEROLE
| INHERIT | NOINHERIT | LOGIN | NOLOGIN | REPLICATION | NOREPLICATION | BYPASSRLS | NOBYPASSRLS
| CONNECTION LIMIT { 接続数 } | [ ENCRYPTED ] PASSWORD '{ パスワード }' | PASSWORD NULL
| VALID UNTIL '{ 日時 }' | IN ROLE { ロール名 } [, ...] | ROLE { ロール名 } [, ...]
-- 例
CREATE ROLE app_user WITH LOGIN PASSWORD 'change-me' CONNECTION LIMIT 20;
CREATE ROLE readonly NOLOGIN;
【 ALTER ROLE 】
-- ロールの属性や設定を変える
ALTER ROLE { ロール名 } [ WITH ] { オプション } [ ... ]
ALTER ROLE { ロール名 } RENAME TO { 新しい名前 }
ALTER ROLE { ロール名 | ALL } [ IN DATABASE { データベース名 } ] SET { 設定パラメータ } { TO | = } { 値 | DEFAULT }
ALTER ROLE { ロール名 | ALL } [ IN DATABASE { データベース名 } ] RESET { 設定パラメータ | ALL }
-- 例
ALTER ROLE app_user VALID UNTIL '2025-03-31';
ALTER ROLE app_user SET search_path TO sales, public;
【 DROP ROLE 】
-- ロールを削除する (所有するオブジェクトや権限が残っていると削除できない)
DROP ROLE [ IF EXISTS ] { ロール名 } [, ...]
REASSIGN OWNED BY { 元の所有者 } TO { 新しい所有者 };
DROP OWNED BY { ロール名 } [ CASCADE | RESTRICT ];
-- 例
REASSIGN OWNED BY old_user TO app_owner;
DROP OWNED BY old_user;
DROP ROLE old_user;
【 GRANT 】
-- オブジェクトの権限を与える
GRANT { SELECT | INSERT | UPDATE | DELETE | TRUNCATE | REFERENCES | TRIGGER } [, ...] | ALL [ PRIVILEGES ]
    ON { [ TABLE ] { 表名 } [, ...] | ALL TABLES IN SCHEMA { スキーマ名 } [, ...] }
    TO { ロール名 | PUBLIC | CURRENT_USER | SESSION_USER } [, ...] [ WITH GRANT OPTION ]
GRANT { USAGE | SELECT | UPDATE } [, ...] ON { SEQUENCE { シーケンス名 } | ALL SEQUENCES IN SCHEMA { スキーマ名 } } TO { ロール名 }
GRANT EXECUTE ON { FUNCTION | PROCEDURE | ROUTINE } { 名前 } ( [ { 引数の型 } [, ...] ] ) TO { ロール名 }
GRANT { USAGE | CREATE } [, ...] ON SCHEMA { スキーマ名 } TO { ロール名 }
GRANT { CONNECT | CREATE | TEMPORARY } [, ...] ON DATABASE { データベース名 } TO { ロール名 }
-- ロールへのメンバーの追加
GRANT { ロール名 } [, ...] TO { ロール名 } [, ...] [ WITH ADMIN OPTION ]
-- 例
GRANT USAGE ON SCHEMA sales TO readonly;
GRANT SELECT ON ALL TABLES IN SCHEMA sales TO readonly;
GRANT readonly TO app_user;
-- 関連: <REVOKE> <ALTER DEFAULT PRIVILEGES>
【 REVOKE 】
-- 与えた権限を取り消す
REVOKE [ GRANT OPTION FOR ] { 権限 } [, ...] | ALL [ PRIVILEGES ]
    ON { オブジェクト } FROM { ロール名 | PUBLIC } [, ...] [ CASCADE | RESTRICT ]
REVOKE [ ADMIN OPTION FOR ] { ロール名 } [, ...] FROM { ロール名 } [, ...] [ CASCADE | RESTRICT ]
-- 例
REVOKE INSERT, UPDATE, DELETE ON employee FROM app_user;
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
【 ALTER DEFAULT PRIVILEGES 】
-- これから作られるオブジェクトに自動的に付ける権限を決める
ALTER DEFAULT PRIVILEGES [ FOR ROLE { 作成するロール } [, ...] ] [ IN SCHEMA { スキーマ名 } [, ...] ]
    { GRANT { 権限 } [, ...] ON { TABLES | SEQUENCES | FUNCTIONS | ROUTINES | TYPES | SCHEMAS } TO { ロール名 } [, ...]
    | REVOKE { 権限 } [, ...] ON { 種類 } FROM { ロール名 } [, ...] }
-- 例
ALTER DEFAULT PRIVILEGES FOR ROLE app_owner IN SCHEMA sales
    GRANT SELECT ON TABLES TO readonly;
%%%トランザクション
【 BEGIN 】
-- トランザクションを始める (START TRANSACTION も同じ)
BEGIN [ WORK | TRANSACTION ] [ { トランザクションモード } [, ...] ]
-- トランザクションモード
ISOLATION LEVEL { SERIALIZABLE | REPEATABLE READ | READ COMMITTED | READ UNCOMMITTED }
READ WRITE | READ ONLY
[ NOT ] DEFERRABLE
-- 例
BEGIN ISOLATION LEVEL REPEATABLE READ;
UPDATE account SET balance = balance - 1000 WHERE account_id = 1;
UPDATE account SET balance = balance + 1000 WHERE account_id = 2;
COMMIT;
-- 関連: <COMMIT と ROLLBACK> <SAVEPOINT>
【 COMMIT と ROLLBACK 】
-- トランザクションを確定する / 取り消す
COMMIT [ WORK | TRANSACTION ] [ AND [ NO ] CHAIN ]
ROLLBACK [ WORK | TRANSACTION ] [ AND [ NO ] CHAIN ]
-- 2相コミット
PREPARE TRANSACTION '{ 識別子 }';
COMMIT PREPARED '{ 識別子 }';
ROLLBACK PREPARED '{ 識別子 }';
-- 例
COMMIT;
【 SAVEPOINT 】
-- トランザクションの途中に戻り先を作る
SAVEPOINT { セーブポイント名 }
ROLLBACK [ WORK | TRANSACTION ] TO [ SAVEPOINT ] { セーブポイント名 }
RELEASE [ SAVEPOINT ] { セーブポイント名 }
-- 例
BEGIN;
INSERT INTO orders (order_id, customer_id) VALUES (1, 1001);
SAVEPOINT before_lines;
INSERT INTO order_line (order_id, line_no, item_id) VALUES (1, 1, 999);
ROLLBACK TO SAVEPOINT before_lines;
COMMIT;
【 SET TRANSACTION 】
-- 今のトランザクション (またはセッションの既定) の性質を決める
SET TRANSACTION { トランザクションモード } [, ...]
SET TRANSACTION SNAPSHOT '{ スナップショットID }'
SET SESSION CHARACTERISTICS AS TRANSACTION { トランザクションモード } [, ...]
-- 例
BEGIN;
SET TRANSACTION ISOLATION LEVEL SERIALIZABLE READ ONLY DEFERRABLE;
【 LOCK 】
-- 表を明示的にロックする (トランザクションの終わりまで保持される)
LOCK [ TABLE ] [ ONLY ] { 表名 } [ * ] [, ...] [ IN { ロックモード } MODE ] [ NOWAIT ]
-- ロックモード: ACCESS SHARE | ROW SHARE | ROW EXCLUSIVE | SHARE UPDATE EXCLUSIVE
--               | SHARE | SHARE ROW EXCLUSIVE | EXCLUSIVE | ACCESS EXCLUSIVE
-- 例
BEGIN;
LOCK TABLE stock IN SHARE ROW EXCLUSIVE MODE NOWAIT;
%%%保守と分析
【 EXPLAIN 】
-- 文の実行計画を表示する
EXPLAIN [ ( { オプション } [, ...] ) ] { 文 }
-- オプション: ANALYZE (実際に実行して時間を計る)、VERBOSE、COSTS、SETTINGS、BUFFERS、
--             WAL、TIMING、SUMMARY、FORMAT { TEXT | XML | JSON | YAML }
-- ANALYZE を付けると文は実際に実行される。更新文は BEGIN と ROLLBACK で囲むとよい
-- 例
EXPLAIN (ANALYZE, BUFFERS)
SELECT * FROM orders WHERE customer_id = 1001;
【 VACUUM 】
-- 不要になった行の領域を回収する
VACUUM [ ( { オプション } [, ...] ) ] [ { 表名 } [ ( { 列名 } [, ...] ) ] [, ...] ]
-- オプション: FULL、FREEZE、VERBOSE、ANALYZE、DISABLE_PAGE_SKIPPING、SKIP_LOCKED、
--             INDEX_CLEANUP { AUTO | ON | OFF }、PROCESS_TOAST、TRUNCATE、PARALLEL { 数 }
-- FULL は表を書き直して領域を OS に返すが、その間表は排他ロックされる
-- トランザクションブロックの中では実行できない
-- 例
VACUUM (VERBOSE, ANALYZE) orders;
-- 関連: <ANALYZE>
【 ANALYZE 】
-- 表の統計情報を集め、プランナーが使えるようにする
ANALYZE [ ( { VERBOSE | SKIP_LOCKED } [, ...] ) ] [ { 表名 } [ ( { 列名 } [, ...] ) ] [, ...] ]
-- 例
ANALYZE orders;
ANALYZE VERBOSE employee (dept_no, hire_date);
【 CLUSTER 】
-- 表をインデックスの順に並べ替えて書き直す
CLUSTER [ VERBOSE ] { 表名 } [ USING { インデックス名 } ]
CLUSTER [ VERBOSE ]
-- 例
CLUSTER access_log USING access_log_logged_at_ix;
【 COMMENT ON 】
-- オブジェクトに説明を付ける (NULL で削除)
COMMENT ON { TABLE | COLUMN | VIEW | MATERIALIZED VIEW | INDEX | SEQUENCE | FUNCTION | SCHEMA | ... } { 名前 }
    IS '{ 説明 }' | NULL
-- 例
COMMENT ON TABLE employee IS '社員マスタ';
COMMENT ON COLUMN employee.hire_date IS '入社日';
%%%よく使う関数
【 文字列関数 】
-- 文字列の操作
length( { 文字列 } )    -- 文字数
{ 文字列 } || { 文字列 }    -- 連結 (NULL があると NULL)
concat( { 値 } [, ...] )  concat_ws( { 区切り }, { 値 } [, ...] )    -- NULL を無視して連結
substring( { 文字列 } FROM { 開始 } [ FOR { 長さ } ] )  substr( { 文字列 }, { 開始 } [, { 長さ } ] )
position( { 部分文字列 } IN { 文字列 } )  strpos( { 文字列 }, { 部分文字列 } )
upper( { 文字列 } )  lower( { 文字列 } )  initcap( { 文字列 } )
trim( [ LEADING | TRAILING | BOTH ] [ { 文字 } ] FROM { 文字列 } )  ltrim()  rtrim()
lpad( { 文字列 }, { 長さ } [, { 埋める文字 } ] )  rpad()
replace( { 文字列 }, { 元 }, { 置換後 } )  translate( { 文字列 }, { 元の文字 }, { 置換後の文字 } )
split_part( { 文字列 }, { 区切り }, { 番号 } )  string_to_array( { 文字列 }, { 区切り } )
regexp_replace( { 文字列 }, { 正規表現 }, { 置換後 } [, { フラグ } ] )
regexp_match( { 文字列 }, { 正規表現 } )  regexp_matches()  regexp_split_to_table()
format( { 書式 }, { 値 } [, ...] )    -- %s 文字列、%I 識別子、%L リテラル
left( { 文字列 }, { n } )  right( { 文字列 }, { n } )  repeat( { 文字列 }, { 回数 } )
-- 例
SELECT lpad(emp_no::text, 6, '0') AS code,
       split_part(email, '@', 2) AS domain,
       format('%s 様', emp_name) AS title
  FROM employee;
【 数値関数 】
-- 数値の計算
abs( { x } )  sign( { x } )  mod( { y }, { x } )  power( { a }, { b } )  sqrt( { x } )
round( { x } [, { 桁 } ] )  trunc( { x } [, { 桁 } ] )  ceil( { x } )  floor( { x } )
greatest( { 値 } [, ...] )  least( { 値 } [, ...] )
random()    -- 0 以上 1 未満の乱数
width_bucket( { 値 }, { 下限 }, { 上限 }, { 区分数 } )
to_char( { 数値 }, '{ 書式 }' )    -- 例: to_char(1234567, 'FM9,999,999')
to_number( '{ 文字列 }', '{ 書式 }' )
-- 例
SELECT round(amount * 1.1) AS with_tax, trunc(amount / 3, 2) AS third
  FROM sales;
【 日付時刻関数 】
-- 日付と時刻の計算
now()  current_timestamp  current_date  current_time  clock_timestamp()  localtimestamp
date_trunc( '{ 単位 }', { 日時 } )    -- 単位: year month week day hour minute second
extract( { 要素 } FROM { 日時 } )  date_part( '{ 要素 }', { 日時 } )
age( { 日時1 }, { 日時2 } )    -- 差を年月日で
{ 日時 } + interval '{ 量 }'    -- 例: now() + interval '3 days'
to_char( { 日時 }, '{ 書式 }' )    -- 書式: YYYY MM DD HH24 MI SS など
to_date( '{ 文字列 }', '{ 書式 }' )  to_timestamp( '{ 文字列 }', '{ 書式 }' )
make_date( { 年 }, { 月 }, { 日 } )  make_timestamp()  make_interval()
generate_series( { 開始 }, { 終了 }, { 刻み } ) -- 日付の連続した行を作る
{ 日時 } AT TIME ZONE '{ タイムゾーン }'
-- 例: 今月の日ごとの売上
SELECT d::date AS day, coalesce(sum(s.amount), 0) AS amount
  FROM generate_series(date_trunc('month', now()), now(), interval '1 day') AS d
  LEFT JOIN sales s ON s.sold_at::date = d::date
 GROUP BY d
 ORDER BY d;
【 条件式 】
-- 値による分岐と NULL の扱い
CASE WHEN { 条件 } THEN { 値 } [ WHEN ... ] [ ELSE { 値 } ] END
CASE { 式 } WHEN { 値 } THEN { 結果 } [ WHEN ... ] [ ELSE { 結果 } ] END
COALESCE( { 値 } [, ...] )    -- 最初の NULL でない値
NULLIF( { 値1 }, { 値2 } )    -- 等しければ NULL
GREATEST( { 値 } [, ...] )  LEAST( { 値 } [, ...] )
-- 例
SELECT emp_name,
       CASE WHEN salary >= 500000 THEN 'A'
            WHEN salary >= 300000 THEN 'B'
            ELSE 'C' END AS rank,
       coalesce(email, '(未登録)') AS email,
       amount / nullif(quantity, 0) AS unit_price
  FROM employee;
【 集約関数 】
-- 複数の行から一つの値を求める
count(*)  count( [ DISTINCT ] { 式 } )  sum( { 式 } )  avg( { 式 } )  max( { 式 } )  min( { 式 } )
string_agg( { 式 }, { 区切り } [ ORDER BY { 式 } ] )
array_agg( { 式 } [ ORDER BY { 式 } ] )
json_agg( { 式 } )  jsonb_object_agg( { キー }, { 値 } )
bool_and( { 式 } )  bool_or( { 式 } )
stddev( { 式 } )  variance( { 式 } )
percentile_cont( { 割合 } ) WITHIN GROUP ( ORDER BY { 式 } )
mode() WITHIN GROUP ( ORDER BY { 式 } )
{ 集約関数 } FILTER ( WHERE { 条件 } )    -- 条件に合う行だけを集約
-- 例
SELECT dept_no,
       count(*) AS members,
       count(*) FILTER (WHERE hire_date >= DATE '2024-04-01') AS new_members,
       string_agg(emp_name, '、' ORDER BY emp_no) AS names
  FROM employee
 GROUP BY dept_no;
【 型変換 (CAST) 】
-- 値の型を変える
CAST( { 値 } AS { 型 } )
{ 値 }::{ 型 }
{ 型 } '{ 文字列 }'    -- 例: DATE '2024-04-01'
-- 例
SELECT CAST('123' AS integer), '2024-04-01'::date, 12.5::text;
【 JSON 関数と演算子 】
-- json / jsonb の値を扱う
{ jsonb } -> '{ キー }'    -- 要素を jsonb で
{ jsonb } ->> '{ キー }'    -- 要素を text で
{ jsonb } #>> '{ パス }'    -- パスをたどって text で (例: '{a,b}')
{ jsonb } @> { jsonb }    -- 含むか
{ jsonb } ? '{ キー }'    -- キーがあるか
jsonb_build_object( { キー }, { 値 } [, ...] )  jsonb_build_array( { 値 } [, ...] )
to_jsonb( { 値 } )  jsonb_set( { jsonb }, { パス }, { 新しい値 } )
jsonb_array_elements( { jsonb } )  jsonb_each( { jsonb } )
jsonb_path_query( { jsonb }, '{ JSON パス }' )
-- 例
SELECT data ->> 'name' AS name,
       (data -> 'address' ->> 'zip') AS zip
  FROM customer_doc
 WHERE data @> '{"status": "active"}';
【 配列関数と演算子 】
-- 配列を扱う
ARRAY[ { 値 } [, ...] ]    -- 配列を作る
{ 配列 }[ { 添字 } ]    -- 要素 (添字は 1 から)
{ 値 } = ANY ( { 配列 } )    -- 配列のどれかと等しいか
{ 配列 } @> { 配列 }    -- 含むか
{ 配列 } && { 配列 }    -- 重なりがあるか
array_length( { 配列 }, { 次元 } )  cardinality( { 配列 } )
array_append( { 配列 }, { 値 } )  array_remove( { 配列 }, { 値 } )  array_position( { 配列 }, { 値 } )
unnest( { 配列 } )    -- 配列を行に展開する
array_to_string( { 配列 }, { 区切り } )
-- 例
SELECT * FROM product WHERE 'セール' = ANY (tags);
SELECT unnest(ARRAY['A', 'B', 'C']) AS code;
【 システム情報関数 】
-- 接続やサーバーの情報
version()  current_database()  current_schema()  current_user  session_user
inet_server_addr()  inet_server_port()  pg_backend_pid()
pg_postmaster_start_time()  pg_conf_load_time()
pg_size_pretty( { バイト数 } )
pg_total_relation_size( '{ 表名 }' )  pg_relation_size( '{ 表名 }' )  pg_database_size( '{ データベース名 }' )
pg_cancel_backend( { プロセスID } )  pg_terminate_backend( { プロセスID } )
-- 例: 大きい表の一覧
SELECT relname, pg_size_pretty(pg_total_relation_size(oid)) AS size
  FROM pg_class
 WHERE relkind IN ('r', 'p', 'm')
 ORDER BY pg_total_relation_size(oid) DESC
 LIMIT 10;
