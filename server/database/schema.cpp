/*
 * Holds the database schema as an ordered list of migrations, built in memory and handed out by
 * reference; nothing here runs any SQL. Each migration groups statements, and where the engines
 * differ a statement carries two texts, SQLite first and PostgreSQL second, while a plain string
 * has one wording for both. Order matters throughout: tables come before the indexes and foreign
 * keys that name them, and later migrations build on tables made by the first. The two texts of a
 * table keep the same column names in the same order, so a change to one side has to be matched on
 * the other.
 */
#include "schema.h"

// Instants are INTEGER (BIGINT) milliseconds since the epoch (UTC); days are TEXT "yyyy-MM-dd" in the
// office's own time zone; times of day are TEXT "HH:mm:ss". Secrets are stored only as hashes.
const QList<Migration>& schemaMigrations() {
    // Built once, on the first call; C++ makes that initialization safe when several threads
    // arrive together. Referenced tables come first (institutes, offices, accounts, then codes and
    // sessions, then tokens) because PostgreSQL refuses a foreign key to a table that does not
    // exist yet. Its INTEGER has 32 bits, and 2,147,483,647 milliseconds is under 25 days, so
    // instants need BIGINT there, while SQLite's INTEGER holds 64 bits. In working_days, Monday to
    // Friday is 1 + 2 + 4 + 8 + 16 = 31. The unique index codes_one_live cannot be created while
    // an account has two ACTIVE rows in codes.
    static const QList<Migration> steps{
        Migration{{
            SchemaStatement{QStringLiteral("CREATE TABLE institutes ("
                                           " id TEXT PRIMARY KEY,"
                                           " code TEXT NOT NULL UNIQUE COLLATE NOCASE,"
                                           " name TEXT NOT NULL)"),
                            QStringLiteral("CREATE TABLE institutes ("
                                           " id TEXT PRIMARY KEY,"
                                           " code TEXT NOT NULL,"
                                           " name TEXT NOT NULL)")},
            // PostgreSQL has no NOCASE collation: the code is unique, and looked up, in lower case.
            SchemaStatement{
                QString(),
                QStringLiteral("CREATE UNIQUE INDEX institutes_by_code ON institutes (lower(code))")},
            // working_days: bit (dayOfWeek - 1) set for each open day, Monday = bit 0.
            SchemaStatement{QStringLiteral("CREATE TABLE offices ("
                                           " id TEXT PRIMARY KEY,"
                                           " institute_id TEXT NOT NULL REFERENCES institutes(id),"
                                           " position INTEGER NOT NULL,"
                                           " name TEXT NOT NULL,"
                                           " latitude REAL NOT NULL,"
                                           " longitude REAL NOT NULL,"
                                           " radius_meters INTEGER NOT NULL,"
                                           " check_in_time TEXT NOT NULL,"
                                           " check_out_time TEXT NOT NULL,"
                                           " time_zone TEXT NOT NULL,"
                                           " working_days INTEGER NOT NULL,"
                                           " UNIQUE (institute_id, name))"),
                            QStringLiteral("CREATE TABLE offices ("
                                           " id TEXT PRIMARY KEY,"
                                           " institute_id TEXT NOT NULL REFERENCES institutes(id),"
                                           " position INTEGER NOT NULL,"
                                           " name TEXT NOT NULL,"
                                           " latitude DOUBLE PRECISION NOT NULL,"
                                           " longitude DOUBLE PRECISION NOT NULL,"
                                           " radius_meters INTEGER NOT NULL,"
                                           " check_in_time TEXT NOT NULL,"
                                           " check_out_time TEXT NOT NULL,"
                                           " time_zone TEXT NOT NULL,"
                                           " working_days INTEGER NOT NULL,"
                                           " UNIQUE (institute_id, name))")},
            SchemaStatement{QStringLiteral("CREATE TABLE accounts ("
                                           " id TEXT PRIMARY KEY,"
                                           " email TEXT NOT NULL UNIQUE,"
                                           " full_name TEXT NOT NULL,"
                                           " phone TEXT,"
                                           " password_hash TEXT NOT NULL,"
                                           " role TEXT NOT NULL,"
                                           " status TEXT NOT NULL,"
                                           " email_verified INTEGER NOT NULL,"
                                           " institute_id TEXT REFERENCES institutes(id),"
                                           " office_id TEXT REFERENCES offices(id),"
                                           " device_id TEXT,"
                                           " device_model TEXT,"
                                           " os_version TEXT,"
                                           " created_at INTEGER NOT NULL,"
                                           " start_date TEXT NOT NULL)"),
                            QStringLiteral("CREATE TABLE accounts ("
                                           " id TEXT PRIMARY KEY,"
                                           " email TEXT NOT NULL UNIQUE,"
                                           " full_name TEXT NOT NULL,"
                                           " phone TEXT,"
                                           " password_hash TEXT NOT NULL,"
                                           " role TEXT NOT NULL,"
                                           " status TEXT NOT NULL,"
                                           " email_verified INTEGER NOT NULL,"
                                           " institute_id TEXT REFERENCES institutes(id),"
                                           " office_id TEXT REFERENCES offices(id),"
                                           " device_id TEXT,"
                                           " device_model TEXT,"
                                           " os_version TEXT,"
                                           " created_at BIGINT NOT NULL,"
                                           " start_date TEXT NOT NULL)")},
            // state: ACTIVE until used, replaced by a newer code, or locked after too many wrong tries.
            SchemaStatement{
                QStringLiteral("CREATE TABLE codes ("
                               " id INTEGER PRIMARY KEY,"
                               " account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                               " purpose TEXT NOT NULL,"
                               " salt BLOB NOT NULL,"
                               " code_hash BLOB NOT NULL,"
                               " created_at INTEGER NOT NULL,"
                               " expires_at INTEGER NOT NULL,"
                               " failed_attempts INTEGER NOT NULL DEFAULT 0,"
                               " state TEXT NOT NULL DEFAULT 'ACTIVE')"),
                QStringLiteral("CREATE TABLE codes ("
                               " id BIGSERIAL PRIMARY KEY,"
                               " account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                               " purpose TEXT NOT NULL,"
                               " salt BYTEA NOT NULL,"
                               " code_hash BYTEA NOT NULL,"
                               " created_at BIGINT NOT NULL,"
                               " expires_at BIGINT NOT NULL,"
                               " failed_attempts INTEGER NOT NULL DEFAULT 0,"
                               " state TEXT NOT NULL DEFAULT 'ACTIVE')")},
            QStringLiteral("CREATE INDEX codes_by_account ON codes (account_id, created_at)"),
            // Counted per address, registered or not, so the lockout reveals nothing.
            SchemaStatement{QStringLiteral("CREATE TABLE sign_in_failures ("
                                           " email TEXT PRIMARY KEY,"
                                           " failures INTEGER NOT NULL,"
                                           " locked_until INTEGER)"),
                            QStringLiteral("CREATE TABLE sign_in_failures ("
                                           " email TEXT PRIMARY KEY,"
                                           " failures INTEGER NOT NULL,"
                                           " locked_until BIGINT)")},
            SchemaStatement{
                QStringLiteral("CREATE TABLE sessions ("
                               " id TEXT PRIMARY KEY,"
                               " account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                               " device_id TEXT,"
                               " created_at INTEGER NOT NULL,"
                               " revoked_at INTEGER)"),
                QStringLiteral("CREATE TABLE sessions ("
                               " id TEXT PRIMARY KEY,"
                               " account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                               " device_id TEXT,"
                               " created_at BIGINT NOT NULL,"
                               " revoked_at BIGINT)")},
            SchemaStatement{
                QStringLiteral("CREATE TABLE access_tokens ("
                               " token_hash BLOB PRIMARY KEY,"
                               " session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,"
                               " expires_at INTEGER NOT NULL,"
                               " revoked INTEGER NOT NULL DEFAULT 0)"),
                QStringLiteral("CREATE TABLE access_tokens ("
                               " token_hash BYTEA PRIMARY KEY,"
                               " session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,"
                               " expires_at BIGINT NOT NULL,"
                               " revoked INTEGER NOT NULL DEFAULT 0)")},
            // Used refresh tokens are kept: presenting one again is how reuse is detected.
            SchemaStatement{
                QStringLiteral("CREATE TABLE refresh_tokens ("
                               " token_hash BLOB PRIMARY KEY,"
                               " session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,"
                               " created_at INTEGER NOT NULL,"
                               " expires_at INTEGER NOT NULL,"
                               " used_at INTEGER)"),
                QStringLiteral("CREATE TABLE refresh_tokens ("
                               " token_hash BYTEA PRIMARY KEY,"
                               " session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,"
                               " created_at BIGINT NOT NULL,"
                               " expires_at BIGINT NOT NULL,"
                               " used_at BIGINT)")},
            SchemaStatement{
                QStringLiteral("CREATE TABLE attendance ("
                               " id TEXT PRIMARY KEY,"
                               " account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                               " office_id TEXT REFERENCES offices(id),"
                               " work_date TEXT NOT NULL,"
                               " status TEXT NOT NULL,"
                               " check_in_at INTEGER,"
                               " check_out_at INTEGER,"
                               " late_minutes INTEGER,"
                               " early_leave_minutes INTEGER,"
                               " working_minutes INTEGER,"
                               " check_in_distance REAL,"
                               " check_out_distance REAL,"
                               " check_in_accuracy REAL,"
                               " check_out_accuracy REAL,"
                               " device_id TEXT,"
                               " UNIQUE (account_id, work_date))"),
                QStringLiteral("CREATE TABLE attendance ("
                               " id TEXT PRIMARY KEY,"
                               " account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                               " office_id TEXT REFERENCES offices(id),"
                               " work_date TEXT NOT NULL,"
                               " status TEXT NOT NULL,"
                               " check_in_at BIGINT,"
                               " check_out_at BIGINT,"
                               " late_minutes BIGINT,"
                               " early_leave_minutes BIGINT,"
                               " working_minutes BIGINT,"
                               " check_in_distance DOUBLE PRECISION,"
                               " check_out_distance DOUBLE PRECISION,"
                               " check_in_accuracy DOUBLE PRECISION,"
                               " check_out_accuracy DOUBLE PRECISION,"
                               " device_id TEXT,"
                               " UNIQUE (account_id, work_date))")},
        }},
        Migration{{
            QStringLiteral("CREATE INDEX sessions_by_account ON sessions (account_id)"),
            // Wrong codes counted per key: "email:ADDRESS" (registered or not) and "client:PEER".
            SchemaStatement{QStringLiteral("CREATE TABLE code_check_failures ("
                                           " key TEXT PRIMARY KEY,"
                                           " failures INTEGER NOT NULL,"
                                           " window_started_at INTEGER NOT NULL)"),
                            QStringLiteral("CREATE TABLE code_check_failures ("
                                           " key TEXT PRIMARY KEY,"
                                           " failures INTEGER NOT NULL,"
                                           " window_started_at BIGINT NOT NULL)")},
            // How far the administrator moved a pinned test clock (--now) on; one row at most.
            SchemaStatement{QStringLiteral("CREATE TABLE clock_shift ("
                                           " id INTEGER PRIMARY KEY CHECK (id = 1),"
                                           " shift_ms INTEGER NOT NULL)"),
                            QStringLiteral("CREATE TABLE clock_shift ("
                                           " id INTEGER PRIMARY KEY CHECK (id = 1),"
                                           " shift_ms BIGINT NOT NULL)")},
        }},
        Migration{{
            // One live code per account, whichever process issues it.
            QStringLiteral("CREATE UNIQUE INDEX codes_one_live ON codes (account_id) WHERE state = 'ACTIVE'"),
            // Ending a session revokes its access tokens by session.
            QStringLiteral("CREATE INDEX access_tokens_by_session ON access_tokens (session_id)"),
        }},
        Migration{{
            // Every administrative change: who, when, what, the record before and after (JSON
            // objects; none for a record created or removed) and why. Kept by organisation, so
            // each organisation's administrators read their own.
            SchemaStatement{QStringLiteral("CREATE TABLE audit_log ("
                                           " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                           " at INTEGER NOT NULL,"
                                           " actor TEXT NOT NULL,"
                                           " action TEXT NOT NULL,"
                                           " institute_id TEXT REFERENCES institutes(id),"
                                           " subject TEXT NOT NULL,"
                                           " before_json TEXT,"
                                           " after_json TEXT,"
                                           " reason TEXT)"),
                            QStringLiteral("CREATE TABLE audit_log ("
                                           " id BIGSERIAL PRIMARY KEY,"
                                           " at BIGINT NOT NULL,"
                                           " actor TEXT NOT NULL,"
                                           " action TEXT NOT NULL,"
                                           " institute_id TEXT REFERENCES institutes(id),"
                                           " subject TEXT NOT NULL,"
                                           " before_json TEXT,"
                                           " after_json TEXT,"
                                           " reason TEXT)")},
            QStringLiteral("CREATE INDEX audit_log_by_institute ON audit_log (institute_id, id)"),
        }},
        Migration{{
            // Mails waiting to go out (codes, status notices), written in the transaction of what
            // they tell. state: QUEUED, then SENT or FAILED, when the body is emptied. A sender
            // holds a row for one attempt until lease_until. Wall-clock milliseconds throughout.
            SchemaStatement{QStringLiteral("CREATE TABLE outbox ("
                                           " id INTEGER PRIMARY KEY,"
                                           " recipient TEXT NOT NULL,"
                                           " recipient_name TEXT NOT NULL,"
                                           " subject TEXT NOT NULL,"
                                           " body TEXT NOT NULL,"
                                           " message_id TEXT NOT NULL,"
                                           " created_at INTEGER NOT NULL,"
                                           " expires_at INTEGER NOT NULL,"
                                           " state TEXT NOT NULL DEFAULT 'QUEUED',"
                                           " attempts INTEGER NOT NULL DEFAULT 0,"
                                           " next_attempt_at INTEGER NOT NULL,"
                                           " lease_until INTEGER,"
                                           " lease_token TEXT,"
                                           " last_error TEXT,"
                                           " sent_at INTEGER)"),
                            QStringLiteral("CREATE TABLE outbox ("
                                           " id BIGSERIAL PRIMARY KEY,"
                                           " recipient TEXT NOT NULL,"
                                           " recipient_name TEXT NOT NULL,"
                                           " subject TEXT NOT NULL,"
                                           " body TEXT NOT NULL,"
                                           " message_id TEXT NOT NULL,"
                                           " created_at BIGINT NOT NULL,"
                                           " expires_at BIGINT NOT NULL,"
                                           " state TEXT NOT NULL DEFAULT 'QUEUED',"
                                           " attempts INTEGER NOT NULL DEFAULT 0,"
                                           " next_attempt_at BIGINT NOT NULL,"
                                           " lease_until BIGINT,"
                                           " lease_token TEXT,"
                                           " last_error TEXT,"
                                           " sent_at BIGINT)")},
            QStringLiteral("CREATE INDEX outbox_due ON outbox (next_attempt_at, id) WHERE state = 'QUEUED'"),
        }},
        Migration{{
            // The console's sessions: only a hash of the cookie's random id is kept. A session
            // ends 30 minutes after its last use or 12 hours after it began, whichever is first.
            SchemaStatement{
                QStringLiteral("CREATE TABLE admin_sessions ("
                               " id_hash BLOB PRIMARY KEY,"
                               " account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                               " created_at INTEGER NOT NULL,"
                               " last_seen_at INTEGER NOT NULL)"),
                QStringLiteral("CREATE TABLE admin_sessions ("
                               " id_hash BYTEA PRIMARY KEY,"
                               " account_id TEXT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,"
                               " created_at BIGINT NOT NULL,"
                               " last_seen_at BIGINT NOT NULL)")},
            QStringLiteral("CREATE INDEX admin_sessions_by_account ON admin_sessions (account_id)"),
        }},
    };
    // The list has static storage, so the reference stays valid after the call and every caller
    // reads the same const object without a copy. Its contents are the same for both engines:
    // picking the SQLite or PostgreSQL text of a statement is left to the caller.
    return steps;
}
