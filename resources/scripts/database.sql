-- Database of one school year; [DATABASE] stands for its name (bd_<year>_<year+1>).

-- Classes
CREATE TABLE [DATABASE].langue (
    id int NOT NULL AUTO_INCREMENT,
    code varchar(5) NOT NULL,
    libelle varchar(50) NOT NULL,
    PRIMARY KEY (id),
    UNIQUE KEY langue_code_uk (code)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].section (
    id int NOT NULL AUTO_INCREMENT,
    libelle varchar(50) NOT NULL,
    langue_id int DEFAULT NULL,
    PRIMARY KEY (id),
    CONSTRAINT section_langue_fk FOREIGN KEY (langue_id) REFERENCES [DATABASE].langue (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].niveau (
    id int NOT NULL AUTO_INCREMENT,
    libelle varchar(50) NOT NULL,
    ordre int NOT NULL DEFAULT 0,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].classe (
    id int NOT NULL AUTO_INCREMENT,
    libelle varchar(50) NOT NULL,
    niveau_id int NOT NULL,
    section_id int DEFAULT NULL,
    effectif_max int NOT NULL DEFAULT 60,
    PRIMARY KEY (id),
    CONSTRAINT classe_niveau_fk FOREIGN KEY (niveau_id) REFERENCES [DATABASE].niveau (id),
    CONSTRAINT classe_section_fk FOREIGN KEY (section_id) REFERENCES [DATABASE].section (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

-- Finances
CREATE TABLE [DATABASE].banque (
    id int NOT NULL AUTO_INCREMENT,
    nom varchar(100) NOT NULL,
    numero_compte varchar(50) DEFAULT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].frais (
    id int NOT NULL AUTO_INCREMENT,
    libelle varchar(100) NOT NULL,
    obligatoire tinyint(1) NOT NULL DEFAULT 1,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].frais_niveau (
    id int NOT NULL AUTO_INCREMENT,
    frais_id int NOT NULL,
    niveau_id int NOT NULL,
    montant decimal(12,2) NOT NULL DEFAULT 0,
    PRIMARY KEY (id),
    UNIQUE KEY frais_niveau_uk (frais_id, niveau_id),
    CONSTRAINT frais_niveau_frais_fk FOREIGN KEY (frais_id) REFERENCES [DATABASE].frais (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].motif_reduction (
    id int NOT NULL AUTO_INCREMENT,
    libelle varchar(100) NOT NULL,
    taux decimal(5,2) NOT NULL DEFAULT 0,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

-- Enseignement
CREATE TABLE [DATABASE].lecon (
    id int NOT NULL AUTO_INCREMENT,
    libelle varchar(100) NOT NULL,
    duree_minutes int NOT NULL DEFAULT 55,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].grade (
    id int NOT NULL AUTO_INCREMENT,
    libelle varchar(50) NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].departement (
    id int NOT NULL AUTO_INCREMENT,
    libelle varchar(100) NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].fonction (
    id int NOT NULL AUTO_INCREMENT,
    libelle varchar(100) NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].matiere (
    id int NOT NULL AUTO_INCREMENT,
    code varchar(10) NOT NULL,
    libelle varchar(100) NOT NULL,
    departement_id int DEFAULT NULL,
    coefficient int NOT NULL DEFAULT 1,
    PRIMARY KEY (id),
    UNIQUE KEY matiere_code_uk (code),
    CONSTRAINT matiere_departement_fk FOREIGN KEY (departement_id) REFERENCES [DATABASE].departement (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].cotes (
    id int NOT NULL AUTO_INCREMENT,
    note_min decimal(5,2) NOT NULL,
    note_max decimal(5,2) NOT NULL,
    cote varchar(5) NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].appreciations (
    id int NOT NULL AUTO_INCREMENT,
    note_min decimal(5,2) NOT NULL,
    note_max decimal(5,2) NOT NULL,
    libelle varchar(50) NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

-- Dépenses
CREATE TABLE [DATABASE].catcharge (
    id int NOT NULL AUTO_INCREMENT,
    libelle varchar(100) NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].charge (
    id int NOT NULL AUTO_INCREMENT,
    libelle varchar(100) NOT NULL,
    catcharge_id int NOT NULL,
    PRIMARY KEY (id),
    CONSTRAINT charge_catcharge_fk FOREIGN KEY (catcharge_id) REFERENCES [DATABASE].catcharge (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

-- Contacts du personnel
CREATE TABLE [DATABASE].cgroup (
    id int NOT NULL AUTO_INCREMENT,
    libelle varchar(100) NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].contact (
    id int NOT NULL AUTO_INCREMENT,
    nom varchar(100) NOT NULL,
    telephone varchar(30) DEFAULT NULL,
    email varchar(100) DEFAULT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].contactgroup (
    contact_id int NOT NULL,
    cgroup_id int NOT NULL,
    PRIMARY KEY (contact_id, cgroup_id),
    CONSTRAINT contactgroup_contact_fk FOREIGN KEY (contact_id) REFERENCES [DATABASE].contact (id),
    CONSTRAINT contactgroup_cgroup_fk FOREIGN KEY (cgroup_id) REFERENCES [DATABASE].cgroup (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

-- Paramètres
CREATE TABLE [DATABASE].parametres (
    id int NOT NULL AUTO_INCREMENT,
    nom varchar(100) NOT NULL,
    valeur varchar(255) DEFAULT NULL,
    PRIMARY KEY (id),
    UNIQUE KEY parametres_nom_uk (nom)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].parametres_values (
    id int NOT NULL AUTO_INCREMENT,
    nom varchar(100) NOT NULL,
    valeur varchar(255) NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

-- Examens
CREATE TABLE [DATABASE].examens (
    id int NOT NULL AUTO_INCREMENT,
    libelle varchar(100) NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].series (
    id int NOT NULL AUTO_INCREMENT,
    libelle varchar(50) NOT NULL,
    PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].examens_series (
    examen_id int NOT NULL,
    serie_id int NOT NULL,
    PRIMARY KEY (examen_id, serie_id),
    CONSTRAINT examens_series_examen_fk FOREIGN KEY (examen_id) REFERENCES [DATABASE].examens (id),
    CONSTRAINT examens_series_serie_fk FOREIGN KEY (serie_id) REFERENCES [DATABASE].series (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

-- Pupils and their enrolment
CREATE TABLE [DATABASE].personne (
    mat varchar(30) NOT NULL,
    nom varchar(100) NOT NULL,
    prenom varchar(100) DEFAULT NULL,
    sexe char(1) DEFAULT NULL,
    date_naissance date DEFAULT NULL,
    lieu_naissance varchar(100) DEFAULT NULL,
    telephone_parent varchar(30) DEFAULT NULL,
    PRIMARY KEY (mat)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].photos (
    matricule varchar(30) NOT NULL,
    photo longblob,
    PRIMARY KEY (matricule),
    CONSTRAINT photos_personne_matricule_fk FOREIGN KEY (matricule) REFERENCES [DATABASE].personne (mat)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].inscription (
    id int NOT NULL AUTO_INCREMENT,
    mat varchar(30) NOT NULL,
    classe_id int NOT NULL,
    date_inscription date DEFAULT NULL,
    PRIMARY KEY (id),
    UNIQUE KEY inscription_mat_uk (mat),
    CONSTRAINT inscription_personne_fk FOREIGN KEY (mat) REFERENCES [DATABASE].personne (mat),
    CONSTRAINT inscription_classe_fk FOREIGN KEY (classe_id) REFERENCES [DATABASE].classe (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].paiement (
    id int NOT NULL AUTO_INCREMENT,
    mat varchar(30) NOT NULL,
    frais_id int NOT NULL,
    banque_id int DEFAULT NULL,
    montant decimal(12,2) NOT NULL,
    date_paiement date NOT NULL,
    PRIMARY KEY (id),
    CONSTRAINT paiement_personne_fk FOREIGN KEY (mat) REFERENCES [DATABASE].personne (mat),
    CONSTRAINT paiement_frais_fk FOREIGN KEY (frais_id) REFERENCES [DATABASE].frais (id),
    CONSTRAINT paiement_banque_fk FOREIGN KEY (banque_id) REFERENCES [DATABASE].banque (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

CREATE TABLE [DATABASE].note (
    id int NOT NULL AUTO_INCREMENT,
    mat varchar(30) NOT NULL,
    matiere_id int NOT NULL,
    trimestre int NOT NULL,
    valeur decimal(5,2) DEFAULT NULL,
    PRIMARY KEY (id),
    CONSTRAINT note_personne_fk FOREIGN KEY (mat) REFERENCES [DATABASE].personne (mat),
    CONSTRAINT note_matiere_fk FOREIGN KEY (matiere_id) REFERENCES [DATABASE].matiere (id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8;

-- Reference data of a new year
INSERT INTO [DATABASE].langue (id, code, libelle) VALUES (1, 'FR', 'Français'), (2, 'EN', 'Anglais');
INSERT INTO [DATABASE].section (id, libelle, langue_id) VALUES (1, 'Francophone', 1), (2, 'Anglophone', 2);
INSERT INTO [DATABASE].niveau (id, libelle, ordre) VALUES (1, '6ème', 1), (2, '5ème', 2), (3, '4ème', 3);
INSERT INTO [DATABASE].classe (id, libelle, niveau_id, section_id) VALUES (1, '6ème A', 1, 1), (2, '5ème A', 2, 1), (3, 'Form 1', 1, 2);

INSERT INTO [DATABASE].banque (id, nom, numero_compte) VALUES (1, 'Banque Centrale', '00011-22233-44');
INSERT INTO [DATABASE].frais (id, libelle, obligatoire) VALUES (1, 'Inscription', 1), (2, 'Scolarité', 1), (3, 'Tenue', 0);
INSERT INTO [DATABASE].frais_niveau (frais_id, niveau_id, montant) VALUES (1, 1, 10000.00), (2, 1, 75000.00), (2, 2, 80000.00);
INSERT INTO [DATABASE].motif_reduction (id, libelle, taux) VALUES (1, 'Enfant du personnel', 50.00), (2, 'Fratrie', 10.00);

INSERT INTO [DATABASE].lecon (id, libelle, duree_minutes) VALUES (1, 'Cours', 55), (2, 'Travaux pratiques', 110);
INSERT INTO [DATABASE].grade (id, libelle) VALUES (1, 'PLEG'), (2, 'PCEG'), (3, 'Vacataire');
INSERT INTO [DATABASE].departement (id, libelle) VALUES (1, 'Sciences'), (2, 'Lettres');
INSERT INTO [DATABASE].fonction (id, libelle) VALUES (1, 'Principal'), (2, 'Censeur'), (3, 'Enseignant');
INSERT INTO [DATABASE].matiere (id, code, libelle, departement_id, coefficient) VALUES (1, 'MATH', 'Mathématiques', 1, 4), (2, 'FR', 'Français', 2, 4), (3, 'SVT', 'Sciences de la vie et de la terre', 1, 2);
INSERT INTO [DATABASE].cotes (id, note_min, note_max, cote) VALUES (1, 0, 9.99, 'D'), (2, 10, 13.99, 'C'), (3, 14, 16.99, 'B'), (4, 17, 20, 'A');
INSERT INTO [DATABASE].appreciations (id, note_min, note_max, libelle) VALUES (1, 0, 9.99, 'Insuffisant'), (2, 10, 13.99, 'Passable'), (3, 14, 20, 'Bien');

INSERT INTO [DATABASE].catcharge (id, libelle) VALUES (1, 'Fonctionnement'), (2, 'Investissement');
INSERT INTO [DATABASE].charge (id, libelle, catcharge_id) VALUES (1, 'Électricité', 1), (2, 'Fournitures de bureau', 1), (3, 'Mobilier', 2);

INSERT INTO [DATABASE].cgroup (id, libelle) VALUES (1, 'Administration'), (2, 'Enseignants');
INSERT INTO [DATABASE].contact (id, nom, telephone) VALUES (1, 'Secrétariat', '000 00 00 01'), (2, 'Intendance', '000 00 00 02');
INSERT INTO [DATABASE].contactgroup (contact_id, cgroup_id) VALUES (1, 1), (2, 1);

INSERT INTO [DATABASE].parametres (id, nom, valeur) VALUES
    (1, 'VELDIN_SCHOOL_NAME', 'Mon école'),
    (2, 'VELDIN_SCHOOL_NAME_EN', 'My school'),
    (3, 'VELDIN_CHIEF_NAME', 'Nom du chef d''établissement'),
    (4, 'VELDIN_CHIEF_TITLE', 'Le Principal'),
    (5, 'VELDIN_CURRENCY', 'FCFA'),
    (6, 'VELDIN_TERMS', '3');
INSERT INTO [DATABASE].parametres_values (id, nom, valeur) VALUES (1, 'VELDIN_TERMS', '2'), (2, 'VELDIN_TERMS', '3');

INSERT INTO [DATABASE].examens (id, libelle) VALUES (1, 'BEPC'), (2, 'Probatoire'), (3, 'Baccalauréat');
INSERT INTO [DATABASE].series (id, libelle) VALUES (1, 'A'), (2, 'C'), (3, 'D');
INSERT INTO [DATABASE].examens_series (examen_id, serie_id) VALUES (2, 1), (2, 2), (3, 1), (3, 2), (3, 3);
