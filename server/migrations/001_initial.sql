-- The services' schema. One file per step; each runs once, in its number's order, on SQLite and on
-- PostgreSQL alike (portable SQL only: TEXT, BIGINT, no blobs; binary data is stored as base64).
CREATE TABLE players (
    id TEXT PRIMARY KEY,
    created_at BIGINT NOT NULL,
    star_balance BIGINT NOT NULL DEFAULT 0,
    swipe BIGINT NOT NULL DEFAULT 0,
    runs_accepted BIGINT NOT NULL DEFAULT 0
);

-- Bearer tokens, by their SHA-256 (hex). The token itself is never stored.
CREATE TABLE tokens (
    hash TEXT PRIMARY KEY,
    player_id TEXT NOT NULL REFERENCES players(id),
    created_at BIGINT NOT NULL
);
CREATE INDEX tokens_player ON tokens(player_id);

-- Link codes, by their SHA-256; single use, short-lived.
CREATE TABLE link_codes (
    hash TEXT PRIMARY KEY,
    player_id TEXT NOT NULL REFERENCES players(id),
    expires_at BIGINT NOT NULL
);
CREATE INDEX link_codes_player ON link_codes(player_id);

-- A ticket fixes a run's start; run_id is set when a run is stored against it.
CREATE TABLE tickets (
    id TEXT PRIMARY KEY,
    player_id TEXT NOT NULL REFERENCES players(id),
    seed BIGINT NOT NULL,
    level BIGINT NOT NULL,
    ship BIGINT NOT NULL,
    swipe BIGINT NOT NULL,
    star_balance BIGINT NOT NULL,
    issued_at BIGINT NOT NULL,
    expires_at BIGINT NOT NULL,
    run_id TEXT
);
CREATE INDEX tickets_player ON tickets(player_id);

-- Submitted runs. status: pending, accepted, refused. verdict: the answer's JSON once decided.
CREATE TABLE runs (
    player_id TEXT NOT NULL REFERENCES players(id),
    run_id TEXT NOT NULL,
    ticket_id TEXT NOT NULL UNIQUE REFERENCES tickets(id),
    replay TEXT NOT NULL,
    replay_hash TEXT NOT NULL,
    claimed_score BIGINT NOT NULL,
    steps BIGINT NOT NULL,
    status TEXT NOT NULL,
    verdict TEXT,
    submitted_at BIGINT NOT NULL,
    claimed_by TEXT,
    claimed_at BIGINT,
    PRIMARY KEY (player_id, run_id)
);
CREATE INDEX runs_pending ON runs(status, submitted_at);

-- Verified level bests per period: period 'all', 'w<monday 00:00 UTC>', 'd<day 00:00 UTC>'.
CREATE TABLE level_bests (
    player_id TEXT NOT NULL REFERENCES players(id),
    level BIGINT NOT NULL,
    period TEXT NOT NULL,
    score BIGINT NOT NULL,
    at BIGINT NOT NULL,
    PRIMARY KEY (player_id, level, period)
);
CREATE INDEX level_bests_board ON level_bests(level, period, score DESC, at);

-- The sum of a player's level bests per period: the board "leaderboard_high_scores".
CREATE TABLE totals (
    player_id TEXT NOT NULL REFERENCES players(id),
    period TEXT NOT NULL,
    score BIGINT NOT NULL,
    at BIGINT NOT NULL,
    PRIMARY KEY (player_id, period)
);
CREATE INDEX totals_board ON totals(period, score DESC, at);

CREATE TABLE achievements (
    player_id TEXT NOT NULL REFERENCES players(id),
    id TEXT NOT NULL,
    unlocked_at BIGINT NOT NULL,
    source TEXT NOT NULL,
    PRIMARY KEY (player_id, id)
);

-- Saved games: every version ever written is kept; the highest is the current one.
CREATE TABLE saves (
    player_id TEXT NOT NULL REFERENCES players(id),
    name TEXT NOT NULL,
    version BIGINT NOT NULL,
    data TEXT NOT NULL,
    updated_at BIGINT NOT NULL,
    PRIMARY KEY (player_id, name, version)
);
