// Advanced Server, emulated: its catalog views and functions as PostgreSQL 15 objects in a
// schema "emu" that a session puts before pg_catalog (SET search_path = emu, pg_catalog,
// public). Objects: schema fx with table t, function f, procedure p, packages pkg_body
// (with a body) and pkg_head, synonym syn_t for fx.t, database link link_a.
#pragma once

inline constexpr const char *AdvancedServerEmulation = R"sql(
CREATE SCHEMA fx;
CREATE TABLE fx.t (id int);
CREATE FUNCTION fx.f(a int) RETURNS int LANGUAGE sql AS 'SELECT a';
CREATE PROCEDURE fx.p(a int) LANGUAGE sql AS 'SELECT 1';
CREATE SCHEMA emu;
CREATE VIEW emu.pg_namespace AS
  SELECT oid, nspname, nspowner, nspacl, 0::oid AS nspparent, 0 AS nspobjecttype FROM pg_catalog.pg_namespace
  UNION ALL
  SELECT 900001::oid, 'pkg_body', 10::oid, NULL, (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = 'fx'), 0
  UNION ALL
  SELECT 900002::oid, 'pkg_head', 10::oid, NULL, (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = 'fx'), 0
  UNION ALL
  SELECT 900003::oid, 'not_a_package', 10::oid, NULL, (SELECT oid FROM pg_catalog.pg_namespace WHERE nspname = 'fx'), 1;
CREATE VIEW emu.pg_proc AS
  SELECT p.*, CASE p.prokind WHEN 'p' THEN '1' ELSE '0' END AS protype, '+'::"char" AS proaccess FROM pg_catalog.pg_proc p;
CREATE FUNCTION pg_catalog.edb_get_packageheaddef(oid) RETURNS text LANGUAGE sql AS 'SELECT ''head''';
CREATE FUNCTION pg_catalog.edb_get_packagebodydef(oid) RETURNS text LANGUAGE sql
  AS 'SELECT CASE WHEN $1 = 900001 THEN ''body'' END';
CREATE TABLE emu.pg_synonym (oid oid, synname name, synnamespace oid, synowner oid, synobjschema name, synobjname name,
                              synlink text);
INSERT INTO emu.pg_synonym SELECT 900010, 'syn_t', oid, 10, 'fx', 't' FROM pg_catalog.pg_namespace WHERE nspname = 'fx';
CREATE TABLE emu.edb_dblink (oid oid, lnkname name, lnkowner oid, lnkconnstr text);
INSERT INTO emu.edb_dblink VALUES (900020, 'link_a', 10, 'host=x');
CREATE TABLE emu.edb_variable (varpackage oid, varname name, varaccess "char", vartype oid);
INSERT INTO emu.edb_variable VALUES (900001, 'counter', '+', 23);
CREATE FUNCTION emu.decode(text, text, text, text, text) RETURNS text LANGUAGE sql
  AS 'SELECT CASE $1 WHEN $2 THEN $3 WHEN $4 THEN $5 END';
)sql";
