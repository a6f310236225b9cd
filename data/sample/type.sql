-- タイプのサンプル

-- 複合型
CREATE TYPE public.address AS (
    zip      text,
    city     text,
    street   text
);

-- 列挙型
CREATE TYPE public.mood AS ENUM ('sad', 'ok', 'happy');

-- 範囲型
CREATE TYPE public.floatrange AS RANGE (
    SUBTYPE = float8,
    SUBTYPE_DIFF = float8mi
);

-- シェル型(基本型を作る前の仮の宣言)
CREATE TYPE public.my_base;
