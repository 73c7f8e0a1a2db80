-- Common database of the suite: the school, its users and the list of its school years.
-- Run with the database veldin selected.

CREATE TABLE ecole (
    id int NOT NULL AUTO_INCREMENT,
    nom varchar(150) NOT NULL,
    nom_en varchar(150) DEFAULT NULL,
    adresse varchar(255) DEFAULT NULL,
    telephone varchar(30) DEFAULT NULL,
    email varchar(100) DEFAULT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE annee_scolaire (
    id int NOT NULL AUTO_INCREMENT,
    libelle varchar(20) NOT NULL,
    base varchar(64) NOT NULL,
    date_debut date DEFAULT NULL,
    date_fin date DEFAULT NULL,
    active tinyint(1) NOT NULL DEFAULT 0,
    PRIMARY KEY (id),
    UNIQUE KEY annee_scolaire_base_uk (base)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE utilisateur (
    id int NOT NULL AUTO_INCREMENT,
    login varchar(50) NOT NULL,
    nom varchar(100) NOT NULL,
    mot_de_passe varchar(128) DEFAULT NULL,
    role varchar(30) NOT NULL DEFAULT 'SECRETARIAT',
    actif tinyint(1) NOT NULL DEFAULT 1,
    PRIMARY KEY (id),
    UNIQUE KEY utilisateur_login_uk (login)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE journal (
    id int NOT NULL AUTO_INCREMENT,
    utilisateur_id int DEFAULT NULL,
    moment datetime NOT NULL,
    action varchar(255) NOT NULL,
    PRIMARY KEY (id),
    CONSTRAINT journal_utilisateur_fk FOREIGN KEY (utilisateur_id) REFERENCES utilisateur (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

INSERT INTO ecole (nom, nom_en) VALUES ('Mon école', 'My school');
INSERT INTO utilisateur (login, nom, role) VALUES ('admin', 'Administrateur', 'ADMINISTRATEUR');
