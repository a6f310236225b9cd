-- ファンクションのサンプル

-- PL/pgSQL: 引数と戻り値
CREATE OR REPLACE FUNCTION public.add_tax(price numeric, rate numeric DEFAULT 0.10)
RETURNS numeric AS $$
BEGIN
    IF price IS NULL THEN
        RETURN NULL;
    END IF;
    RETURN round(price * (1 + rate));
END;
$$ LANGUAGE plpgsql IMMUTABLE;

-- 集合を返すファンクション
CREATE OR REPLACE FUNCTION public.recent_orders(days integer)
RETURNS TABLE (order_id integer, ordered_at timestamp) AS $$
BEGIN
    RETURN QUERY
        SELECT o.id, o.ordered_at
        FROM   orders o
        WHERE  o.ordered_at >= now() - make_interval(days => days)
        ORDER  BY o.ordered_at DESC;
END;
$$ LANGUAGE plpgsql STABLE;

-- 例外処理
CREATE OR REPLACE FUNCTION public.safe_divide(a numeric, b numeric)
RETURNS numeric AS $$
BEGIN
    RETURN a / b;
EXCEPTION
    WHEN division_by_zero THEN
        RAISE NOTICE '0 で除算しました: %', a;
        RETURN NULL;
END;
$$ LANGUAGE plpgsql;

-- SQL 言語のファンクション
CREATE OR REPLACE FUNCTION public.full_name(first text, last text)
RETURNS text AS $$
    SELECT last || ' ' || first;
$$ LANGUAGE sql IMMUTABLE;
