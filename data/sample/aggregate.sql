-- 集約関数のサンプル

-- 状態遷移関数と最終関数を使う集約関数(平均値)
CREATE FUNCTION public.avg_accum(state numeric[], value numeric)
RETURNS numeric[] AS $$
    SELECT ARRAY[state[1] + value, state[2] + 1];
$$ LANGUAGE sql IMMUTABLE STRICT;

CREATE FUNCTION public.avg_final(state numeric[])
RETURNS numeric AS $$
    SELECT CASE WHEN state[2] = 0 THEN NULL ELSE state[1] / state[2] END;
$$ LANGUAGE sql IMMUTABLE STRICT;

CREATE AGGREGATE public.my_avg(numeric)
(
  SFUNC         = public.avg_accum
, STYPE         = numeric[]
, FINALFUNC     = public.avg_final
, INITCOND      = '{0,0}'
);

-- 移動集約(ウィンドウ関数のフレーム移動で逆遷移関数を使う)
CREATE FUNCTION public.int_sub(state bigint, value integer)
RETURNS bigint AS $$
    SELECT state - value;
$$ LANGUAGE sql IMMUTABLE STRICT;

CREATE AGGREGATE public.my_sum(integer)
(
  SFUNC         = pg_catalog.int4_sum
, STYPE         = bigint
, MSFUNC        = pg_catalog.int4_sum
, MINVFUNC      = public.int_sub
, MSTYPE        = bigint
);

-- 順序集合集約(WITHIN GROUP (ORDER BY ...) で呼び出す)
CREATE AGGREGATE public.my_percentile(float8 ORDER BY anyelement)
(
  SFUNC           = pg_catalog.ordered_set_transition
, STYPE           = internal
, FINALFUNC       = pg_catalog.percentile_disc_final
, FINALFUNC_EXTRA
);

-- 呼び出し例
-- SELECT public.my_avg(price) FROM items;
-- SELECT public.my_sum(qty) OVER (ORDER BY id ROWS 2 PRECEDING) FROM items;
-- SELECT public.my_percentile(0.5) WITHIN GROUP (ORDER BY price) FROM items;
